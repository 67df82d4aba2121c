#include "ScanFailure.h"

namespace zarvent::scan {
namespace {

const char* StageKey(ScanStage stage) {
  switch (stage) {
    case ScanStage::Start:
      return "start";
    case ScanStage::Echo:
      return "echo";
    case ScanStage::NeighbourTable:
      return "neighbour table";
    case ScanStage::LookupThread:
      return "lookup thread";
    case ScanStage::Lookup:
      return "lookup";
  }
  // Only a value outside the enum gets here; with no default label, compilers can warn about a
  // stage left without a case.
  return "?";
}

const char* FactKey(ScanFact fact) {
  switch (fact) {
    case ScanFact::None:
      return "";
    case ScanFact::ComputerName:
      return "computer name";
    case ScanFact::MacAddress:
      return "MAC address";
  }
  return "?";
}

}  // namespace

std::string DeveloperText(const ScanFailure& failure) {
  std::string text = StageKey(failure.stage);
  // With None and an empty address, a failed sweep reads just "echo: " and the message.
  if (failure.fact != ScanFact::None) text += std::string(" of ") + FactKey(failure.fact);
  if (!failure.address.empty()) text += " (" + failure.address + ")";
  return text + ": " + failure.error.Message();
}

}  // namespace zarvent::scan
