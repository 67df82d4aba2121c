// How the helper and its client read messages: a descriptor sent along is
// never installed in the reader, and the message is flagged. Both ends of the
// socket pair are this process's own, so no descriptor passes between
// processes.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

#include "ControlFreeReceive.h"

using namespace zarvent::helper;

namespace {

int OpenDescriptorCount() {
  DIR* dir = opendir("/proc/self/fd");
  if (!dir) return -1;
  int count = 0;
  while (readdir(dir)) ++count;
  closedir(dir);
  return count;
}

class ControlFreeReceiveTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends_), 0);
  }
  void TearDown() override {
    close(ends_[0]);
    close(ends_[1]);
  }
  // Sends text from one end to the other, with attached (if not -1) as
  // SCM_RIGHTS.
  void Send(const char* text, int attached) {
    iovec part{const_cast<char*>(text), std::strlen(text)};
    msghdr message{};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    if (attached >= 0) {
      message.msg_control = control;
      message.msg_controllen = sizeof control;
      cmsghdr* header = CMSG_FIRSTHDR(&message);
      header->cmsg_level = SOL_SOCKET;
      header->cmsg_type = SCM_RIGHTS;
      header->cmsg_len = CMSG_LEN(sizeof(int));
      std::memcpy(CMSG_DATA(header), &attached, sizeof attached);
    }
    ASSERT_EQ(sendmsg(ends_[0], &message, 0), static_cast<ssize_t>(part.iov_len));
  }
  int ends_[2] = {-1, -1};
};

TEST_F(ControlFreeReceiveTest, APlainMessageComesWhole) {
  Send("request", -1);
  char buffer[16] = {};
  const ReceivedMessage got = ReceiveWithoutControl(ends_[1], buffer, sizeof buffer);
  EXPECT_EQ(got.size, 7);
  EXPECT_EQ(got.flags & (MSG_CTRUNC | MSG_TRUNC), 0);
  EXPECT_STREQ(buffer, "request");
}

TEST_F(ControlFreeReceiveTest, ADescriptorSentAlongIsNeverInstalledAndTheMessageIsFlagged) {
  int pipeEnds[2];
  ASSERT_EQ(pipe2(pipeEnds, O_CLOEXEC), 0);
  Send("request", pipeEnds[0]);
  close(pipeEnds[0]);
  close(pipeEnds[1]);
  const int before = OpenDescriptorCount();
  char buffer[16] = {};
  const ReceivedMessage got = ReceiveWithoutControl(ends_[1], buffer, sizeof buffer);
  EXPECT_EQ(got.size, 7);
  EXPECT_NE(got.flags & MSG_CTRUNC, 0);
  EXPECT_EQ(OpenDescriptorCount(), before);
}

TEST_F(ControlFreeReceiveTest, ACutMessageIsFlaggedAndNothingWaitsIsAFailure) {
  Send("a longer request", -1);
  char buffer[4] = {};
  ReceivedMessage got = ReceiveWithoutControl(ends_[1], buffer, sizeof buffer);
  EXPECT_NE(got.flags & MSG_TRUNC, 0);
  got = ReceiveWithoutControl(ends_[1], buffer, sizeof buffer);
  EXPECT_EQ(got.size, -1);
  EXPECT_EQ(got.error, EAGAIN);
}

}  // namespace
