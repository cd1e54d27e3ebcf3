/*
 * Checks PackageSignature::Verify against packages signed with a fresh SigningKey, whose public
 * key the fixture installs as trusted and clears afterwards. Each test writes the package, 30,000
 * 'p' bytes, into the program folder. Verify answers Valid, Invalid for a well-formed signature
 * that does not match, or Unreadable when the signature or the file cannot be used, and it fills
 * why on every failure. The last test runs the openssl command line to show that its Ed25519
 * output passes the same check.
 */
#include "net/PackageSignature.h"
#include "NetTestBase.h"
#include "SigningKey.h"

#include <QProcess>
#include <gtest/gtest.h>

namespace {
class PackageSignatureTest : public NetTestBase
{
protected:
    PackageSignatureTest() { PackageSignature::SetTrustedKeyForTests(key.PublicKey()); }
    ~PackageSignatureTest() override { PackageSignature::SetTrustedKeyForTests({}); }

    SigningKey key;
    QByteArray package = QByteArray(30000, 'p');
};

TEST_F(PackageSignatureTest, APackageSignedWithTheTrustedKeyPasses)
{
    folder.write("Zov2_Upd.exe", package);
    QString why;
    EXPECT_EQ(PackageSignature::Verify(folder.file("Zov2_Upd.exe"), key.Sign(package), &why),
              PackageSignature::Result::Valid);
}

TEST_F(PackageSignatureTest, AnythingElseFails)
{
    const SigningKey stranger;
    QByteArray changed = package;
    // Byte 12345 of 30,000 is changed, while the signature stays that of the original.
    changed[12345] = 'q';
    QByteArray flipped = key.Sign(package);
    // Flips the lowest bit of the signature's fourth byte.
    flipped[3] = char(flipped[3] ^ 1);
    const struct
    {
        const char* what;
        QByteArray file;
        QByteArray signature;
        PackageSignature::Result result;
    } cases[] = {
        {"one byte changed", changed, key.Sign(package), PackageSignature::Result::Invalid},
        {"signed by another key", package, stranger.Sign(package), PackageSignature::Result::Invalid},
        {"a bit of the signature flipped", package, flipped, PackageSignature::Result::Invalid},
        {"cut short", package.left(29999), key.Sign(package), PackageSignature::Result::Invalid},
        {"no signature", package, QByteArray(), PackageSignature::Result::Unreadable},
        {"a signature of 63 bytes", package, key.Sign(package).left(63),
         PackageSignature::Result::Unreadable},
        {"an HTML page as signature", package, QByteArray("<html>404 Not Found</html>"),
         PackageSignature::Result::Unreadable},
    };
    // Each case rewrites the package, so every check reads its own file.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        folder.write("Zov2_Upd.exe", c.file);
        QString why;
        EXPECT_EQ(PackageSignature::Verify(folder.file("Zov2_Upd.exe"), c.signature, &why), c.result);
        EXPECT_FALSE(why.isEmpty());
    }
}

TEST_F(PackageSignatureTest, AMissingPackageIsUnreadable)
{
    // Without a why argument, a missing file still gives Unreadable.
    EXPECT_EQ(PackageSignature::Verify(folder.file("none.exe"), key.Sign(package)),
              PackageSignature::Result::Unreadable);
}

TEST_F(PackageSignatureTest, TheBuiltInKeyIsTrustedOutsideTests)
{
    // An empty key clears the test key, so TrustedKey falls back to the built-in one: 32 bytes,
    // and not the fixture's key.
    PackageSignature::SetTrustedKeyForTests({});
    EXPECT_EQ(PackageSignature::TrustedKey().size(), 32);
    EXPECT_NE(PackageSignature::TrustedKey(), key.PublicKey());
    folder.write("Zov2_Upd.exe", package);
    EXPECT_EQ(PackageSignature::Verify(folder.file("Zov2_Upd.exe"), key.Sign(package)),
              PackageSignature::Result::Invalid);
}

// The signing command the README gives for the maker produces what the program accepts.
TEST_F(PackageSignatureTest, TheOpensslCommandLineSignsAsTheProgramChecks)
{
    QProcess openssl;
    const QString pem = folder.file("signing.pem");
    openssl.start("openssl", {"genpkey", "-algorithm", "ed25519", "-out", pem});
    ASSERT_TRUE(openssl.waitForFinished(30000));
    folder.write("Zov2_Upd.exe", package);
    // -rawin signs the file's bytes as they are, which Ed25519 signing with pkeyutl requires.
    openssl.start("openssl", {"pkeyutl", "-sign", "-rawin", "-inkey", pem, "-in", folder.file("Zov2_Upd.exe"),
                              "-out", folder.file("Zov2_Upd.exe.sig")});
    ASSERT_TRUE(openssl.waitForFinished(30000));
    openssl.start("openssl", {"pkey", "-in", pem, "-pubout", "-outform", "DER"});
    ASSERT_TRUE(openssl.waitForFinished(30000));
    const QByteArray der = openssl.readAllStandardOutput();
    ASSERT_GE(der.size(), 32);
    // The DER public key ends with the 32 raw key bytes, and only those are installed as trusted.
    PackageSignature::SetTrustedKeyForTests(der.right(32));
    EXPECT_EQ(PackageSignature::Verify(folder.file("Zov2_Upd.exe"), folder.read("Zov2_Upd.exe.sig")),
              PackageSignature::Result::Valid);
}
} // namespace
