#include "XlsFile.h"

#include <gsf/gsf-outfile-msole.h>
#include <gsf/gsf-output-memory.h>
#include <gsf/gsf-utils.h>

#include "BiffWorkbook.h"

namespace zarvent::exporting {
namespace {

// Streams under 4096 bytes would go to the compound file's small-block
// stream, where some readers do not look for the workbook; so it is padded
// after its last record, where readers stop.
constexpr std::size_t kMinWorkbookStream = 4096;

void InitGsfOnce() {
  static const bool done = [] {
    gsf_init();
    return true;
  }();
  (void)done;
}

}  // namespace

EncodedFile XlsFileBytes(const Grid& grid, std::uint64_t rowCount) {
  EncodedFile stream = BiffWorkbookStream(grid, rowCount);
  if (stream.error) return stream;
  if (stream.bytes.size() < kMinWorkbookStream) stream.bytes.resize(kMinWorkbookStream, '\0');

  InitGsfOnce();
  GsfOutput* memory = gsf_output_memory_new();
  GsfOutfile* container = gsf_outfile_msole_new(memory);
  GsfOutput* workbook = gsf_outfile_new_child(container, "Workbook", FALSE);
  bool ok = gsf_output_write(workbook, stream.bytes.size(),
                             reinterpret_cast<const guint8*>(stream.bytes.data()));
  ok = gsf_output_close(workbook) && ok;
  g_object_unref(workbook);
  ok = gsf_output_close(GSF_OUTPUT(container)) && ok;
  g_object_unref(container);

  EncodedFile result;
  if (ok) {
    const guint8* bytes = gsf_output_memory_get_bytes(GSF_OUTPUT_MEMORY(memory));
    result.bytes.assign(reinterpret_cast<const char*>(bytes),
                        static_cast<std::size_t>(gsf_output_size(memory)));
  } else {
    result.error = ExportError{ExportError::Kind::CompoundFile};
  }
  // Closing the container has closed the memory it wrote to as well.
  if (!gsf_output_is_closed(memory)) gsf_output_close(memory);
  g_object_unref(memory);
  return result;
}

}  // namespace zarvent::exporting
