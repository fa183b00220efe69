// Incremental message digests for archive checksums (sha1, md5, sha256, sha512 by their xar names).
//
// One Digest belongs to one thread at a time. An unknown algorithm throws PkgError (unsupported).
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace cw::pkg {

class Digest {
public:
    // `style` is the xar checksum style: "sha1", "md5", "sha256" or "sha512" (any case).
    explicit Digest(std::string_view style = "sha1");
    ~Digest();
    Digest(const Digest&) = delete;
    Digest& operator=(const Digest&) = delete;
    Digest(Digest&&) noexcept;
    Digest& operator=(Digest&&) noexcept;

    void update(std::string_view bytes);
    // The raw digest bytes; the Digest starts over afterwards.
    [[nodiscard]] std::string finish();

    [[nodiscard]] static bool isKnownStyle(std::string_view style);
    [[nodiscard]] static std::string of(std::string_view bytes, std::string_view style = "sha1");

private:
    struct State;
    std::unique_ptr<State> m_state;
};

} // namespace cw::pkg
