/*
 * Rebuilds a file from a reference and a zstd frame, streaming the decoded bytes into an output
 * file. MakeDecoder sets the reference as the decoder's prefix and caps its window. ApplyZstdPatch
 * reads the patch in blocks of the library's recommended input size, and Decode drains each block
 * through the decoder. ResultWriter holds the output to the expected size as it writes, and Fail
 * raises a qel::Exception for any frame that is malformed, short or followed by data.
 */
#include "engine/zstd_patch.h"

#include <zstd.h>

#include <memory>

#include "configuration/patch_offers.h"
#include "platform/error.h"
#include "platform/files.h"

namespace qel {
namespace {

struct FreeDecoder {
  void operator()(ZSTD_DCtx* decoder) const { ZSTD_freeDCtx(decoder); }
};
using Decoder = std::unique_ptr<ZSTD_DCtx, FreeDecoder>;

[[noreturn]] void Fail(const std::string& why) { throw Exception("the patch " + why); }

void Check(std::size_t code) {
  if (ZSTD_isError(code) != 0) Fail(std::string("does not decode: ") + ZSTD_getErrorName(code));
}

Decoder MakeDecoder(std::string_view reference, std::uint64_t result_size) {
  Decoder decoder(ZSTD_createDCtx());
  if (!decoder) throw Exception("the patch cannot be decoded: no memory for its decoder");
  // With the window capped, a frame that declares a larger window fails to decode instead of
  // allocating more memory.
  Check(ZSTD_DCtx_setParameter(decoder.get(), ZSTD_d_windowLogMax,
                               configuration::PatchWindowLog(reference.size(), result_size)));
  Check(ZSTD_DCtx_refPrefix(decoder.get(), reference.data(), reference.size()));
  return decoder;
}

// Counts what the frame makes and writes it, refusing a byte beyond
// `limit`.
class ResultWriter {
 public:
  ResultWriter(platform::OutputFile& result, std::uint64_t limit) : result_(result), limit_(limit) {}
  void Write(const char* bytes, std::size_t length) {
    // Comparing against limit_ - written_ cannot overflow, and it stays non-negative because
    // written_ never passes limit_.
    if (length > limit_ - written_) {
      Fail("makes more than the " + std::to_string(limit_) + " bytes its entry lists");
    }
    result_.Write(std::string_view(bytes, length));
    written_ += length;
  }
  std::uint64_t Written() const { return written_; }

 private:
  platform::OutputFile& result_;
  std::uint64_t limit_;
  std::uint64_t written_ = 0;
};

// Feeds `input` to the decoder, writing what it makes, until the input is
// used up and everything flushed, or the frame ends (true).
bool Decode(ZSTD_DCtx* decoder, ZSTD_inBuffer& input, std::string& out, ResultWriter& writer) {
  for (;;) {
    ZSTD_outBuffer output{out.data(), out.size(), 0};
    const std::size_t left = ZSTD_decompressStream(decoder, &output, &input);
    Check(left);
    writer.Write(out.data(), output.pos);
    if (left == 0) return true;
    // When the input is used up and the output has room, nothing more is pending. A full output
    // buffer loops again because the decoder may still hold bytes to flush.
    if (input.pos == input.size && output.pos < output.size) return false;
  }
}

}  // namespace

void ApplyZstdPatch(std::string_view reference, platform::InputFile& patch, platform::OutputFile& result,
                    std::uint64_t result_size) {
  const Decoder decoder = MakeDecoder(reference, result_size);
  ResultWriter writer(result, result_size);
  std::string out(ZSTD_DStreamOutSize(), '\0');
  const std::size_t block = ZSTD_DStreamInSize();
  const std::uint64_t patch_size = patch.Size();
  bool frame_ended = false;
  for (std::uint64_t offset = 0; offset < patch_size;) {
    const std::string in = patch.ReadAt(offset, block);
    // A short read before patch_size ends the loop, and the frame_ended check below decides the
    // outcome.
    if (in.empty()) break;
    offset += in.size();
    // Any block that arrives after the frame has ended is trailing data.
    if (frame_ended) Fail("has data after its frame");
    ZSTD_inBuffer input{in.data(), in.size(), 0};
    frame_ended = Decode(decoder.get(), input, out, writer);
    // Bytes of this block that the decoder left unread after the frame ended are also trailing
    // data.
    if (input.pos < input.size) Fail("has data after its frame");
  }
  if (!frame_ended) Fail("ends before its frame does");
  if (writer.Written() != result_size) {
    Fail("makes " + std::to_string(writer.Written()) + " bytes where its entry lists " + std::to_string(result_size));
  }
}

}  // namespace qel
