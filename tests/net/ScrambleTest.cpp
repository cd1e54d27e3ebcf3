#include "NetTestBase.h"
#include "net/cSharedDecrypt.h"
#include "net/cSharedEncrypt.h"
#include "runtime/Cp1252.h"
#include "runtime/RuntimeError.h"

namespace {
class ScrambleTest : public NetTestBase
{
};

TEST_F(ScrambleTest, ScrambledPasswordsComeBackAsTyped)
{
    const QString passwords[] = {QString(),
                                 QStringLiteral("hunter2"),
                                 QStringLiteral("pass word"),
                                 QStringLiteral("<a&b>\"c\""),
                                 QStringLiteral("  "),
                                 QStringLiteral("~!@#$%^*()_+")};
    for (const QString& p : passwords) {
        const QString scrambled = Encrypter().Encrypt(p);
        EXPECT_NE(scrambled.contains(QLatin1Char('<')), true);
        if (!p.isEmpty()) {
            EXPECT_GE(Cp1252::FromUnicode(scrambled.at(0).unicode()), ScrambleCodes::FirstScrambled)
                << p.toStdString();
            EXPECT_NE(scrambled, p);
        }
        EXPECT_EQ(Decrypter().Decrypt(scrambled), p) << p.toStdString();
    }
}

TEST_F(ScrambleTest, AScrambledBlankBecomesAnEntityFirst)
{
    // "a b" becomes "a&nbsp;b" before it is moved up.
    EXPECT_EQ(Encrypter().Encrypt(QStringLiteral("a b")).size(), 8);
}

TEST_F(ScrambleTest, PlainPasswordsStoredByHandReadBackUnchanged)
{
    for (const char* plain : {"hunter2", "Secret 1", "0pen~Sesame"})
        EXPECT_EQ(Decrypter().Decrypt(QString::fromLatin1(plain)), QLatin1String(plain));
}

TEST_F(ScrambleTest, ACharacterThatCannotMoveUpIsRefusedAndLogged)
{
    try {
        Encrypter().Encrypt(QStringLiteral("pa\u20ACss"));
        FAIL() << "the euro sign cannot be scrambled";
    } catch (const RuntimeError& e) {
        EXPECT_EQ(e.Number(), rterr::InvalidCall);
    }
    EXPECT_TRUE(LogText().contains(QLatin1String("(5) in Encrypt of module modEncrypt")));
}

TEST_F(ScrambleTest, UnobfusicateTakesEveryStepthCharacter)
{
    // The first character's code less the shift gives the step: 130 - 128 = 2.
    const QString mangled = Cp1252::ToUnicode(130) + QStringLiteral("xaybzc");
    EXPECT_EQ(Decrypter().Unobfusicate(mangled), QLatin1String("xyz"));
    EXPECT_EQ(Encrypter().Obfusicate(QStringLiteral("abc")), QString());
}
} // namespace
