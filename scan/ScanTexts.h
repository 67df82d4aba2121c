#pragma once
// The texts a scan shows in the caption and the two count labels.
#include <string>

namespace zarvent::scan {

inline constexpr char kMainCaption[] = "Zarvent网络检测工具v2.0(注意：请按F1键打开程序帮助)";

std::string ProgressCaption(const std::string& mainCaption, const std::string& address);
std::string EndCaption(const std::string& mainCaption);
std::string FailCountText(int failCount);                  // Label4
std::string ScannedCountText(int rows, int successCount);  // Label5

}  // namespace zarvent::scan
