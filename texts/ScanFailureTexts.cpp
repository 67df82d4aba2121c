/*
 * Joins the stage at which a scan failed with the system error's words; every stage text ends in
 * ": " so that SystemErrorText can follow directly.
 */
#include "ScanFailureTexts.h"

#include "SystemErrorTexts.h"

namespace zarvent::texts {
namespace {

const char* FactText(scan::ScanFact fact) {
  switch (fact) {
    case scan::ScanFact::ComputerName:
      return "计算机名称";
    case scan::ScanFact::MacAddress:
      return "Mac地址";
    case scan::ScanFact::None:
      break;
  }
  return "";
}

std::string StageText(const scan::ScanFailure& failure) {
  switch (failure.stage) {
    case scan::ScanStage::Start:
      return "无法开始检测: ";
    case scan::ScanStage::Echo:
      return "Ping失败: ";
    case scan::ScanStage::NeighbourTable:
      return "无法读取邻居表: ";
    case scan::ScanStage::LookupThread:
      return "无法创建查询线程: ";
    case scan::ScanStage::Lookup:
      break;
  }
  std::string text = std::string("无法查询") + FactText(failure.fact);
  if (!failure.address.empty()) text += " (" + failure.address + ")";
  return text + ": ";
}

}  // namespace

std::string ScanErrorText(const scan::ScanFailure& failure) {
  return StageText(failure) + SystemErrorText(failure.error);
}

}  // namespace zarvent::texts
