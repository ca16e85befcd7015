// deckmend-render effect: arguments, colours, and lossless pictures of every effect.
#include "controls/DrawingEffects.h"
#include "tests/controls/EffectsTestSupport.h"
#include "tests/controls/PaletteReference.h"

#include <QDir>
#include <QFileInfo>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace effectstest;

namespace {

// Path to the renderer built beside the tests. The build defines DECKMEND_BINARY_DIR as a string
// literal, which is pasted in front of the relative part.
const QString kRender = QStringLiteral(DECKMEND_BINARY_DIR "/tools/deckmend-render");

// Fixture that runs the renderer's effect subcommand as a child process. Each test gets its own
// temporary folder for the pictures it writes.
class RenderEffectCommand : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A build without the tool skips these tests instead of failing them.
        if (!QFileInfo::exists(kRender))
            GTEST_SKIP() << "deckmend-render is not built";
        // Every output path comes from this folder, so a folder that failed to be created would
        // make each later Run fail for an unrelated reason.
        ASSERT_TRUE(m_dir.isValid());
    }

    // Puts "effect" before the given arguments and returns the exit code. It returns -1 when the
    // run takes longer than 30 seconds or ends abnormally.
    int Run(QStringList args)
    {
        args.prepend("effect");
        QProcess process;
        // Standard output passes straight through to the test log, while standard error stays
        // readable here for the usage checks.
        process.setProcessChannelMode(QProcess::ForwardedOutputChannel);
        process.start(kRender, args);
        if (!process.waitForFinished(30000))
            return -1;
        // m_stderr is replaced only when the process finishes in time; after a timeout it still
        // holds the previous run's text.
        m_stderr = QString::fromLocal8Bit(process.readAllStandardError());
        // A crashed process still reports an exit code, so checking the exit status keeps a crash
        // from passing as code 0.
        return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    }

    // Output files live in the fixture's temporary folder and are removed along with it.
    QString Out(const QString& name) const { return m_dir.filePath(name); }

    QTemporaryDir m_dir;
    QString m_stderr;
};

// Covers every palette effect from kEffectNoise to kEffectMetal, on an odd-sized area and a very
// flat one, at granularity 0 and 5. Each picture is checked pixel by pixel against
// ReferenceIndices.
TEST_F(RenderEffectCommand, PaletteEffectsMatchTheFormulas)
{
    // Grey palette: a pixel's red channel is its palette index.
    for (int effect = kEffectNoise; effect <= kEffectMetal; ++effect) {
        for (const QSize size : {QSize(33, 19), QSize(70, 3)}) {
            for (const int g : {0, 5}) {
                // The file name depends only on the effect, so each size and granularity
                // overwrites the previous picture before it is read back.
                const QString file = Out(QString("e%1.png").arg(effect));
                ASSERT_EQ(Run({"--effect", QString::number(effect), "--size",
                               QString("%1x%2").arg(size.width()).arg(size.height()), "--colors", "0xFFFFFF,8421504,0",
                               "--granularity", QString::number(g), file}),
                          0);
                const QImage image(file);
                ASSERT_EQ(image.size(), size);
                const auto expected = ReferenceIndices(effect, size.width(), size.height(), g);
                // Reference row 0 is the bottom of the picture. For a height of 19, reference row
                // y is image row 18 - y.
                for (int y = 0; y < size.height(); ++y)
                    for (int x = 0; x < size.width(); ++x)
                        ASSERT_EQ(RedOf(ColourAt(image, x, size.height() - 1 - y)),
                                  expected[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)])
                            << "effect " << effect << " granularity " << g << " at " << x << "," << y;
            }
        }
    }
}

// Effect numbers from -1 to 16 go past the known effects on both sides. Each saved picture must
// equal what CPPDrawManager paints with the same colours and granularity 5.
TEST_F(RenderEffectCommand, EveryEffectNumberPaintsAsTheManagerDoes)
{
    const ColorRef begin = 0x0051ECFD;
    const ColorRef middle = 0x00A9F3FE;
    const ColorRef end = 0x00804000;
    for (int effect = -1; effect <= 16; ++effect) {
        const QString file = Out("any.png");
        ASSERT_EQ(Run({"--effect", QString::number(effect), "--size", "45x31", "--colors",
                       "0x0051ECFD,0x00A9F3FE,0x00804000", "--granularity", "5", file}),
                  0);
        // The expected picture starts white, so any pixel an effect leaves unpainted must also be
        // white in the tool's file.
        QImage expected = Canvas(45, 31, 0x00FFFFFF);
        {
            QPainter painter(&expected);
            // The painter is scoped so painting has ended before the image is compared.
            CPPDrawManager().PaintBackgroundEffect(painter, expected.rect(), effect, begin, middle, end, 5);
        }
        EXPECT_EQ(QImage(file).convertToFormat(QImage::Format_RGB32), expected) << "effect " << effect;
    }
}

// Colour numbers hold red in the low byte and blue in the high byte. 0x0000FF paints red 255, and
// decimal 16711680 (0xFF0000) paints blue 255.
TEST_F(RenderEffectCommand, ColoursAreBlueGreenRedNumbers)
{
    const QString file = Out("solid.png");
    ASSERT_EQ(Run({"--effect", "0", "--size", "2x2", "--colors", "0x0000FF,0,0", file}), 0);
    EXPECT_EQ(ColourAt(QImage(file), 1, 1), MakeColorRef(255, 0, 0));
    ASSERT_EQ(Run({"--effect", "0", "--size", "2x2", "--colors", "16711680,0,0", file}), 0);
    EXPECT_EQ(ColourAt(QImage(file), 1, 1), MakeColorRef(0, 0, 255));
}

// Each malformed command line must exit with 2 and print usage. The cases cover a missing effect,
// size, colours or output path, and a non-numeric effect. They also cover a size without 'x', with
// a zero side or with a 40000 side, two colours, a colour above 24 bits, a negative or empty hex
// colour, granularity 256 or no value, an unknown option, and two output paths.
TEST_F(RenderEffectCommand, UsageErrorsExitWithTwo)
{
    const QString file = Out("never.png");
    const std::vector<QStringList> cases = {
        {},
        {"--effect", "1", "--size", "4x4", file},
        {"--effect", "1", "--colors", "1,2,3", file},
        {"--size", "4x4", "--colors", "1,2,3", file},
        {"--effect", "1", "--size", "4x4", "--colors", "1,2,3"},
        {"--effect", "x", "--size", "4x4", "--colors", "1,2,3", file},
        {"--effect", "1", "--size", "4", "--colors", "1,2,3", file},
        {"--effect", "1", "--size", "0x4", "--colors", "1,2,3", file},
        {"--effect", "1", "--size", "40000x4", "--colors", "1,2,3", file},
        {"--effect", "1", "--size", "4x4", "--colors", "1,2", file},
        {"--effect", "1", "--size", "4x4", "--colors", "1,2,0x1000000", file},
        {"--effect", "1", "--size", "4x4", "--colors", "1,-2,3", file},
        {"--effect", "1", "--size", "4x4", "--colors", "1,0x,3", file},
        {"--effect", "1", "--size", "4x4", "--colors", "1,2,3", "--granularity", "256", file},
        {"--effect", "1", "--size", "4x4", "--colors", "1,2,3", "--granularity", file},
        {"--effect", "1", "--size", "4x4", "--colors", "1,2,3", "--shade", "2", file},
        {"--effect", "1", "--size", "4x4", "--colors", "1,2,3", file, Out("second.png")},
    };
    for (const QStringList& args : cases) {
        EXPECT_EQ(Run(args), 2) << args.join(' ').toStdString();
        EXPECT_TRUE(m_stderr.contains("usage:")) << args.join(' ').toStdString();
    }
    // No rejected command may leave the output file behind, not even the one that names two
    // outputs.
    EXPECT_FALSE(QFileInfo::exists(file));
}

// Saving into folders that do not exist fails with code 1, which is distinct from the usage code
// 2.
TEST_F(RenderEffectCommand, UnwritableOutputFails)
{
    EXPECT_EQ(Run({"--effect", "0", "--size", "2x2", "--colors", "0,0,0", Out("no/such/folder/x.png")}), 1);
}

} // namespace
