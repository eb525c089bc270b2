// What the program prints reaches the standard streams in whole UTF-8
// characters: a Windows console gets each piece as UTF-16, so a letter cut
// between two pieces would show as two replacement marks.

#include "platform/Console.h"

#include <QStringDecoder>
#include <QTextStream>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The pieces the device hands on when `text` is written `step` bytes at a
// time.
std::vector<std::string> piecesOf(const QByteArray &text, qsizetype step)
{
    std::vector<std::string> pieces;
    {
        platform::StandardDevice device([&](std::string_view piece) {
            pieces.emplace_back(piece);
            return true;
        });
        for (qsizetype at = 0; at < text.size(); at += step)
            EXPECT_EQ(device.write(text.mid(at, step)), std::min(step, text.size() - at));
    }
    return pieces;
}

bool wholeUtf8(const std::string &piece)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(QByteArrayView(piece.data(), qsizetype(piece.size())));
    return !decoder.hasError() && !text.contains(QChar::ReplacementCharacter);
}

} // namespace

TEST(StandardDevice, HandsOnWholeCharactersOnly)
{
    const QByteArray texts[] = {
        QByteArray("Пронумеровано каналов: 12\n"),               // two bytes a letter
        QByteArray("€ and ✓ — три байта\n"),                     // three
        QByteArray("\xF0\x9F\x93\xBA спутник \xF0\x9F\x9B\xB0"), // four, one at the very end
        QByteArray("plain ASCII"),
    };
    for (const QByteArray &text : texts) {
        for (qsizetype step = 1; step <= 5; ++step) {
            SCOPED_TRACE(text.toStdString() + " by " + std::to_string(step));
            std::string joined;
            for (const std::string &piece : piecesOf(text, step)) {
                EXPECT_TRUE(wholeUtf8(piece)) << "piece \"" << piece << "\"";
                joined += piece;
            }
            EXPECT_EQ(joined, text.toStdString());
        }
    }
}

// Bytes that are no UTF-8 are not held back for ever: a stray continuation
// byte goes out at once, and a character still unfinished at the end goes
// out as it is when the device closes.
TEST(StandardDevice, PassesOnBytesThatAreNoUtf8)
{
    const struct {
        QByteArray text;
        std::vector<std::string> pieces; // written one byte at a time
    } cases[] = {
        {QByteArray::fromHex("6180"), {"a", "\x80"}}, // a stray continuation byte
        {QByteArray::fromHex("ff62"), {"\xFF", "b"}}, // bytes that lead nothing
        {QByteArray::fromHex("f863"), {"\xF8", "c"}}, {QByteArray::fromHex("c064"), {"\xC0", "d"}},
        {QByteArray::fromHex("78d0"), {"x", "\xD0"}}, // unfinished at the end
        {QByteArray::fromHex("e282"), {"\xE2\x82"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text.toHex().toStdString());
        EXPECT_EQ(piecesOf(c.text, 1), c.pieces);
    }
}

TEST(StandardDevice, AFailedWriteIsTold)
{
    platform::StandardDevice device([](std::string_view) { return false; });
    QTextStream out(&device);
    out << "Справка" << Qt::flush;
    EXPECT_NE(out.status(), QTextStream::Ok);
}
