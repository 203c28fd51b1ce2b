// The stream compressor: exact streams for small inputs and a long one, round trips around
// the window and look-ahead sizes, every stream of the encoder decoded by an
// independent decoder (tests/oracledata/lzhuf_decode.py), the positions of
// the streams, damaged input, and calls from several threads.
#include "OracleCompress.h"

#include "Judges.h"
#include "Raised.h"
#include "TestSupport.h"

#include <QCryptographicHash>
#include <QProcess>

#include <gtest/gtest.h>

#include <random>
#include <thread>

namespace {

QByteArray hex(const char* text)
{
    return QByteArray::fromHex(text);
}

QByteArray randomBytes(qsizetype size, unsigned seed)
{
    std::mt19937 gen(seed);
    QByteArray out(size, Qt::Uninitialized);
    for (char& c : out)
        c = char(gen() & 0xFF);
    return out;
}

// Words from a small vocabulary with numbers and line breaks, like the
// text of a report.
QByteArray reportText(qsizetype size, unsigned seed)
{
    static const char* const words[] = {"SMITH", "ALLEN", "CLERK", "SALESMAN", "dept", "<td>", "</td>",
                                        "1981-12-17", "NULL", "total", "    ", "\r\n"};
    std::mt19937 gen(seed);
    QByteArray out;
    while (out.size() < size) {
        out += words[gen() % std::size(words)];
        if (gen() % 3 == 0)
            out += QByteArray::number(int(gen() % 100000));
        out += ' ';
    }
    out.truncate(size);
    return out;
}

// The inputs of the round trips, each with a name for the failure message.
std::vector<std::pair<std::string, QByteArray>> corpus()
{
    std::vector<std::pair<std::string, QByteArray>> c;
    for (int n = 0; n <= 70; ++n) {
        c.emplace_back("text " + std::to_string(n), reportText(n, unsigned(n)));
        c.emplace_back("random " + std::to_string(n), randomBytes(n, unsigned(n)));
    }
    for (int n : {4035, 4036, 4037, 4095, 4096, 4097, 8192}) {
        c.emplace_back("blanks " + std::to_string(n), QByteArray(n, ' '));
        c.emplace_back("zeros " + std::to_string(n), QByteArray(n, '\0'));
        c.emplace_back("text " + std::to_string(n), reportText(n, unsigned(n)));
    }
    // A block repeated at the far end of the window, and runs of exactly
    // the longest match and one more.
    QByteArray far = randomBytes(60, 1);
    c.emplace_back("far match", far + randomBytes(4094 - 60, 2) + far + far.left(3));
    c.emplace_back("runs", QByteArray(3, 'x') + "|" + QByteArray(60, 'y') + "|" + QByteArray(61, 'z'));
    // More symbols than the code counts before it halves its frequencies.
    c.emplace_back("random 64K", randomBytes(65536, 7));
    c.emplace_back("text 200K", reportText(200000, 8));
    return c;
}

using qztest::raised;

} // namespace

TEST(Compressor, SmallInputsGiveTheStreamsOfTheFormat)
{
    // 'A' is 111001101 under the initial code; after it the code has
    // adapted, so a second 'A' is shorter.
    const struct {
        QByteArray input;
        QByteArray stream;
    } vectors[] = {
        {QByteArray(), hex("00000000")},
        {"A", hex("01000000e680")},
        {"AA", hex("02000000e6e280")},
        {"AB", hex("02000000e6f380")},
        {"\xff", hex("010000008b")},
        // Three blanks match the blank ring at distance 0: symbol 256 is
        // 10001100, the distance 000 and 000000.
        {"   ", hex("030000008c0000")},
    };
    for (const auto& v : vectors) {
        EXPECT_EQ(CompressBytes(v.input), v.stream) << v.input.toHex().toStdString();
        EXPECT_EQ(DecompressBytes(v.stream), v.input) << v.input.toHex().toStdString();
    }
}

TEST(Compressor, LongInputsGiveTheStreamsOfEarlierReleases)
{
    // Text that keeps the match trees deep, noise that makes the code halve
    // its frequencies again and again, and a long run: the encoder's every
    // choice of match is part of the stored values, so the whole stream is
    // held to the one the earlier releases wrote.
    const QByteArray input = reportText(1 << 20, 9) + randomBytes(65536, 7) + QByteArray(5000, ' ') + reportText(100000, 3);
    const QByteArray stream = CompressBytes(input);
    EXPECT_EQ(stream.size(), 416533);
    EXPECT_EQ(QCryptographicHash::hash(stream, QCryptographicHash::Sha256).toHex(),
              "8903e5e37da7cbc925bc269e133e6fa0b0b18b3217ded3f858c5757aa1f21c1e");
    EXPECT_EQ(DecompressBytes(stream), input);
}

TEST(Compressor, CommonStartsOfEveryLengthGiveTheStreamsOfEarlierReleases)
{
    // One block again and again with one byte changed, at every place from
    // the second to past the longest match and by three values: matches
    // that end at each place, ties among them, and strings that agree in all
    // the bytes a match can have, held to the stream the earlier releases
    // wrote.
    const QByteArray block = randomBytes(64, 11);
    QByteArray input;
    for (int round = 1; round <= 3; ++round) {
        for (int at = 1; at < 64; ++at) {
            QByteArray copy = block;
            copy[at] = char(copy[at] ^ round);
            input += copy + randomBytes(3, unsigned(round * 64 + at));
        }
    }
    const QByteArray stream = CompressBytes(input);
    EXPECT_EQ(stream.size(), 1853);
    EXPECT_EQ(QCryptographicHash::hash(stream, QCryptographicHash::Sha256).toHex(),
              "7fc04f086a1507c35a07809f2fee3bc800542de0ae8b62d617326a90c141bcde");
    EXPECT_EQ(DecompressBytes(stream), input);
}

TEST(Compressor, EveryInputComesBackAndCompressibleInputShrinks)
{
    for (const auto& [name, input] : corpus()) {
        const QByteArray stream = CompressBytes(input);
        ASSERT_EQ(DecompressBytes(stream), input) << name;
        if (name.rfind("blanks", 0) == 0 || name.rfind("zeros", 0) == 0) {
            EXPECT_LT(stream.size(), input.size() / 20) << name;
        }
    }
    // Incompressible input grows beyond n + 4 bytes without harm.
    const QByteArray noise = randomBytes(100000, 3);
    EXPECT_GT(CompressBytes(noise).size(), noise.size() + 4);
    const QByteArray big = reportText(1 << 20, 9);
    EXPECT_EQ(DecompressBytes(CompressBytes(big)), big);
}

TEST(Compressor, AnIndependentDecoderReadsEveryStream)
{
    ASSERT_TRUE(qztest::haveJudge("python3"));
    qztest::TempDir dir;
    QStringList args{QStringLiteral(QZ_LZHUF_DECODER)};
    const auto inputs = corpus();
    for (size_t i = 0; i < inputs.size(); ++i) {
        args << dir.write(QStringLiteral("in%1").arg(i), CompressBytes(inputs[i].second))
             << dir.file(QStringLiteral("out%1").arg(i));
    }
    QProcess python;
    python.start(QStringLiteral("python3"), args);
    ASSERT_TRUE(python.waitForFinished(-1));
    ASSERT_EQ(python.exitCode(), 0) << python.readAllStandardOutput().toStdString()
                                    << python.readAllStandardError().toStdString();
    for (size_t i = 0; i < inputs.size(); ++i)
        EXPECT_EQ(dir.read(QStringLiteral("out%1").arg(i)), inputs[i].second) << inputs[i].first;
}

TEST(Compressor, StreamsWorkFromTheirPositions)
{
    QByteArray sourceBytes = "skipTHE DATA";
    QBuffer source(&sourceBytes);
    source.open(QIODevice::ReadWrite);
    source.seek(4);
    QByteArray packed = "head";
    QBuffer destination(&packed);
    destination.open(QIODevice::ReadWrite);
    destination.seek(4);
    CompressStream(source, destination);
    EXPECT_EQ(packed.left(4), QByteArray("head"));
    EXPECT_EQ(destination.pos(), packed.size());
    EXPECT_EQ(DecompressBytes(packed.mid(4)), QByteArray("THE DATA"));

    // Expanding keeps what stands before the position and drops what follows.
    packed += "tail";
    QBuffer in(&packed);
    in.open(QIODevice::ReadOnly);
    in.seek(4);
    QByteArray plain = "keep|old old old";
    QBuffer out(&plain);
    out.open(QIODevice::ReadWrite);
    out.seek(5);
    DecompressStream(in, out);
    EXPECT_EQ(plain, QByteArray("keep|THE DATA"));
    EXPECT_EQ(out.pos(), plain.size());
    EXPECT_EQ(in.pos(), packed.size() - 4); // after the code, before "tail"
}

TEST(Compressor, DamagedStreamsAreRefusedAndLeaveTheDestination)
{
    const QByteArray good = CompressBytes(reportText(5000, 4));
    const QString invalid = QStringLiteral("Invalid compressed data");
    const struct {
        const char* name;
        QByteArray stream;
    } damaged[] = {
        {"empty", QByteArray()},
        {"short length", hex("010000")},
        {"negative length", hex("ffffffff00")},
        {"huge length", hex("ffffff7f0000")},
        {"length beyond what the code can hold", hex("31000000e6")}, // 49 bytes from one code byte
        {"code cut short", good.left(good.size() - 1)},
        {"code left over", good + QByteArray(1, '\0')},
        {"a match past the length", hex("010000008c0000")},
        {"bits missing", hex("01000000")},
    };
    for (const auto& d : damaged) {
        EXPECT_EQ(raised<ECompressError>([&] { DecompressBytes(d.stream); }), invalid) << d.name;
        QByteArray sourceBytes = d.stream;
        QBuffer source(&sourceBytes);
        source.open(QIODevice::ReadOnly);
        QByteArray kept = "untouched";
        QBuffer destination(&kept);
        destination.open(QIODevice::ReadWrite);
        destination.seek(2);
        if (std::string(d.name) != "code left over") { // a stream may be followed by other bytes
            EXPECT_EQ(raised<ECompressError>([&] { DecompressStream(source, destination); }), invalid) << d.name;
        }
        EXPECT_EQ(kept, QByteArray("untouched")) << d.name;
        EXPECT_EQ(source.pos(), 0) << d.name;
    }
    // A closed stream is refused rather than read.
    QBuffer closed;
    QBuffer open;
    open.open(QIODevice::ReadWrite);
    EXPECT_EQ(raised<ECompressError>([&] { CompressStream(closed, open); }), QStringLiteral("Stream is not open"));
}

TEST(Compressor, CallsFromSeveralThreadsGiveTheSerialResults)
{
    std::vector<QByteArray> inputs;
    for (unsigned i = 0; i < 8; ++i)
        inputs.push_back(reportText(20000 + 1000 * i, i));
    std::vector<QByteArray> serial;
    for (const QByteArray& in : inputs)
        serial.push_back(CompressBytes(in));
    std::vector<QByteArray> parallel(inputs.size()), back(inputs.size());
    std::vector<std::thread> threads;
    for (size_t i = 0; i < inputs.size(); ++i)
        threads.emplace_back([&, i] {
            parallel[i] = CompressBytes(inputs[i]);
            back[i] = DecompressBytes(parallel[i]);
        });
    for (std::thread& t : threads)
        t.join();
    for (size_t i = 0; i < inputs.size(); ++i) {
        EXPECT_EQ(parallel[i], serial[i]) << i;
        EXPECT_EQ(back[i], inputs[i]) << i;
    }
}
