/*
 * Words an export failure as one line. ExportErrorText gets the reason from Reason, which picks it
 * by the error's kind, and puts the path before it when there is one. Fields such as err, scratch
 * and libraryCode are read only for the kinds that use them.
 */
#include "ExportTexts.h"

#include "SystemErrorTexts.h"

namespace zarvent::texts {
namespace {

std::string Reason(const exporting::ExportError& error) {
  using Kind = exporting::ExportError::Kind;
  switch (error.kind) {
    case Kind::System:
      return ErrnoText(error.err);
    case Kind::ForeignLink:
      return "路径上的符号链接属于另一个用户";
    case Kind::NotFileOrDevice:
      return "不是普通文件或字符设备";
    case Kind::TooLargeForXls:
      return "Excel 97-2003 工作表最多 65536 行、256 列";
    case Kind::TooLargeForXlsx:
      return "工作表最多 1048576 行、16384 列";
    case Kind::CellTooLong:
      return "一个单元格最多 32767 个字符";
    case Kind::Encoding:
      return "文本无法转换为GB18030编码";
    case Kind::ScratchFolder:
      return "无法创建临时文件夹 \"" + error.scratch + "\"：" + ErrnoText(error.err);
    case Kind::WorkbookLibrary:
      // A system error takes precedence; the library's own code is shown only when err is 0.
      if (error.err != 0) return "无法生成工作簿：" + ErrnoText(error.err);
      return "无法生成工作簿（libxlsxwriter 错误 " + std::to_string(error.libraryCode) + "）";
    case Kind::CompoundFile:
      return "无法生成Excel 97-2003文件的复合文档";
    case Kind::ReadBack:
      return "生成的工作簿无法读回";
  }
  // The switch has no default, so compilers can warn about an unhandled kind.
  return ErrnoText(error.err);
}

}  // namespace

std::string ExportErrorText(const exporting::ExportError& error) {
  const std::string reason = Reason(error);
  return error.path.empty() ? reason : error.path + "：" + reason;
}

}  // namespace zarvent::texts
