#pragma once
// The address proof: a token the server derives from a source address (an HMAC-SHA256 of the
// address bytes under a random secret of its own, cut to 128 bits), handed to that address in
// the answer to EXTENSIONS and carried back in front of its requests. Only a sender that
// receives what is sent to the address can carry it, so a token shows that large replies to
// the address go to whoever asked, not to a victim whose address was forged.
//
// The secret is drawn at start from the system's random source, never written anywhere, and
// renewed every RenewAfterMs; the one before stays valid until the next renewal, so a token
// lives one to two periods and a client asks for a new one well within that.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

class TAddressProof final {
public:
    static constexpr std::int64_t RenewAfterMs = 24LL * 3600 * 1000;

    explicit TAddressProof(std::int64_t NowMs = 0);

    // The token of Address (the address bytes, without port), as 32 hexadecimal digits.
    std::string Token(std::string_view Address, std::int64_t NowMs);
    // Whether Token is Address's under the current or the previous secret.
    bool Valid(std::string_view Address, std::string_view Token, std::int64_t NowMs);

private:
    using TSecret = std::array<unsigned char, 32>;
    void Renew(std::int64_t NowMs);
    static std::string TokenUnder(const TSecret& Secret, std::string_view Address);

    TSecret fCurrent{};
    TSecret fPrevious{};
    std::int64_t fRenewedMs = 0;
};
