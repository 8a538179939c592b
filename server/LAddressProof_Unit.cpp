#include "server/LAddressProof_Unit.h"

#include <QByteArray>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>

namespace {

void Draw(std::array<unsigned char, 32>& Secret)
{
    std::array<quint32, 8> Words{};
    QRandomGenerator::system()->fillRange(Words.data(), Words.size());
    for (std::size_t I = 0; I < Secret.size(); ++I)
        Secret[I] = static_cast<unsigned char>(Words[I / 4] >> (8 * (I % 4)));
}

// Compares all of both texts whatever their first difference, so that the time taken tells
// nothing of how much of a guess was right.
bool SameText(std::string_view A, std::string_view B)
{
    if (A.size() != B.size())
        return false;
    unsigned char Diff = 0;
    for (std::size_t I = 0; I < A.size(); ++I)
        Diff |= static_cast<unsigned char>(A[I] ^ B[I]);
    return Diff == 0;
}

} // namespace

TAddressProof::TAddressProof(std::int64_t NowMs) : fRenewedMs(NowMs)
{
    Draw(fCurrent);
    Draw(fPrevious);
}

void TAddressProof::Renew(std::int64_t NowMs)
{
    if (NowMs - fRenewedMs < RenewAfterMs)
        return;
    // Long idle: both secrets are past their time.
    if (NowMs - fRenewedMs >= 2 * RenewAfterMs)
        Draw(fCurrent);
    fPrevious = fCurrent;
    Draw(fCurrent);
    fRenewedMs = NowMs;
}

std::string TAddressProof::TokenUnder(const TSecret& Secret, std::string_view Address)
{
    const QByteArray Key(reinterpret_cast<const char*>(Secret.data()), qsizetype(Secret.size()));
    const QByteArray Mac = QMessageAuthenticationCode::hash(QByteArray(Address.data(), qsizetype(Address.size())), Key,
                                                            QCryptographicHash::Sha256);
    return Mac.left(16).toHex().toStdString();
}

std::string TAddressProof::Token(std::string_view Address, std::int64_t NowMs)
{
    Renew(NowMs);
    return TokenUnder(fCurrent, Address);
}

bool TAddressProof::Valid(std::string_view Address, std::string_view Token, std::int64_t NowMs)
{
    Renew(NowMs);
    // Both are computed, so that a token's age does not show in the time taken.
    const bool Current = SameText(TokenUnder(fCurrent, Address), Token);
    const bool Previous = SameText(TokenUnder(fPrevious, Address), Token);
    return Current || Previous;
}
