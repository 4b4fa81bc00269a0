#pragma once

#include <zstd.h>

#include <stdexcept>
#include <string>
#include <string_view>

namespace qel::engine_test {

// A patch from `reference` to `result` as `zstd --patch-from` makes one
// (the reference as prefix, long-distance matching, a checksum), with the
// window 2^window_log. With `declare_size` the frame names its result's
// size, which lets the encoder shrink the window to fit; without it the
// frame keeps the window it is given.
inline std::string MakeZstdPatch(std::string_view reference, std::string_view result, int window_log,
                                 bool declare_size = true) {
  ZSTD_CCtx* encoder = ZSTD_createCCtx();
  ZSTD_CCtx_setParameter(encoder, ZSTD_c_compressionLevel, 3);
  ZSTD_CCtx_setParameter(encoder, ZSTD_c_enableLongDistanceMatching, 1);
  ZSTD_CCtx_setParameter(encoder, ZSTD_c_windowLog, window_log);
  ZSTD_CCtx_setParameter(encoder, ZSTD_c_checksumFlag, 1);
  ZSTD_CCtx_refPrefix(encoder, reference.data(), reference.size());
  if (declare_size) ZSTD_CCtx_setPledgedSrcSize(encoder, result.size());
  std::string patch(ZSTD_compressBound(result.size()) + 64, '\0');
  ZSTD_inBuffer input{result.data(), result.size(), 0};
  ZSTD_outBuffer output{patch.data(), patch.size(), 0};
  // Given all at once with ZSTD_e_end, the encoder would take the input's
  // size as declared.
  if (!declare_size) ZSTD_compressStream2(encoder, &output, &input, ZSTD_e_continue);
  const std::size_t left = ZSTD_compressStream2(encoder, &output, &input, ZSTD_e_end);
  ZSTD_freeCCtx(encoder);
  if (ZSTD_isError(left) != 0 || left != 0) throw std::runtime_error("the test's patch could not be made");
  patch.resize(output.pos);
  return patch;
}

}  // namespace qel::engine_test
