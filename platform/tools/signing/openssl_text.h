// Text read out of OpenSSL for the messages of the signing tools: error reasons and certificate
// names.
//
// Any thread; openSslReason reads and empties the calling thread's OpenSSL error queue. Nothing
// throws.
#pragma once

#include <string>

typedef struct x509_st X509;

namespace cw::tools {

// The first queued OpenSSL error as text, or "unknown reason" when the queue is empty.
[[nodiscard]] std::string openSslReason();

// The certificate subject's common name as UTF-8, or empty when it has none.
[[nodiscard]] std::string certificateCommonName(X509* certificate);

} // namespace cw::tools
