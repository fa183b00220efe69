/*
 * Turns OpenSSL's error queue and certificate subject names into plain strings that callers can
 * put straight into messages.
 */
#include "platform/tools/signing/openssl_text.h"

#include <openssl/err.h>
#include <openssl/x509.h>

namespace cw::tools {

std::string openSslReason() {
    std::string reason;
    // Reads on after the first error so that the queue ends up empty and a later failure does not
    // report leftovers of this one.
    while (unsigned long code = ERR_get_error()) {
        char text[256];
        ERR_error_string_n(code, text, sizeof text);
        if (reason.empty())
            reason = text;
    }
    return reason.empty() ? "unknown reason" : reason;
}

std::string certificateCommonName(X509* certificate) {
    X509_NAME* subject = X509_get_subject_name(certificate);
    const int index = X509_NAME_get_index_by_NID(subject, NID_commonName, -1);
    if (index < 0)
        return {};
    // OpenSSL allocates this buffer, so it is copied and then released with OPENSSL_free.
    unsigned char* utf8 = nullptr;
    const int length =
        ASN1_STRING_to_UTF8(&utf8, X509_NAME_ENTRY_get_data(X509_NAME_get_entry(subject, index)));
    if (length < 0)
        return {};
    std::string name(reinterpret_cast<char*>(utf8), static_cast<size_t>(length));
    OPENSSL_free(utf8);
    return name;
}

} // namespace cw::tools
