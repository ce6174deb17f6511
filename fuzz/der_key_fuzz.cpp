// Fuzz entry for the DER key reader: any byte string given as a key file must
// be read, shape-checked and used for a signature check without reading past
// its end.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "base/crypto.h"
#include "base/der_reader.h"
#include "base/diagnostics.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::span<const std::uint8_t> der(data, size);
  std::vector<DerElement> elements;
  ReadDerElements(der, elements);
  CapturedDiagnostics diag(/*trace=*/true);  // the trace lines are read too
  CheckPrivateKeyFormat(diag, der);
  RsaBlock signature{};
  signature[kRsaBlockSize - 1] = 2;
  Digest digest;
  RsaRecoverDigest(der, signature, digest);
  return 0;
}
