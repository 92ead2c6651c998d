#include "backend/PinnedRoots.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace vennic {
namespace {

QString pem(const char* text) { return QString::fromUtf8(text); }

const std::vector<QByteArray> abAndCd = {"ab", "cd"};

TEST(CertificateDERs, blocksAreDecodedInOrder) {
    EXPECT_EQ(certificateDERs(pem("-----BEGIN CERTIFICATE-----\nYWI=\n-----END CERTIFICATE-----\n"
                                  "-----BEGIN CERTIFICATE-----\nY2Q=\n-----END CERTIFICATE-----\n")),
              abAndCd);
}

TEST(CertificateDERs, commentsBetweenBlocksAndEveryKindOfLineEndAreFine) {
    EXPECT_EQ(certificateDERs(pem("# first\r\n\r\n-----BEGIN CERTIFICATE-----\r\nYW\r\nI=\r\n"
                                  "-----END CERTIFICATE-----\r\nIssuer: someone\r\n"
                                  "-----BEGIN CERTIFICATE-----\rY2Q=\r-----END CERTIFICATE-----")),
              abAndCd);
}

TEST(CertificateDERs, textAfterTheMarksIsIgnored) {
    EXPECT_EQ(certificateDERs(pem("-----BEGIN CERTIFICATE----- root\nYWI=\n-----END CERTIFICATE----- !\n")),
              std::vector<QByteArray>{"ab"});
}

TEST(CertificateDERs, aMarkInsideALineIsNoMark) {
    EXPECT_TRUE(certificateDERs(pem(" -----BEGIN CERTIFICATE-----\nYWI=\n-----END CERTIFICATE-----\n"))
                    .at(0)
                    .isEmpty()); // a closing mark alone closes an empty block
    EXPECT_TRUE(certificateDERs(pem("-----BEGIN CERTIFICATE-----\nYWI=\n -----END CERTIFICATE-----\n")).empty());
}

TEST(CertificateDERs, aBlockOfBadBase64IsDroppedAndTheGoodOneStays) {
    for (const char* bad : {"!!!!", "YWI", "YWI==", "YW I=", "YWI=YWI=", "YWI= ", "=", "YWI\xC3\xA9"})
        EXPECT_EQ(certificateDERs(pem("-----BEGIN CERTIFICATE-----\n") + pem(bad) +
                                  pem("\n-----END CERTIFICATE-----\n"
                                      "-----BEGIN CERTIFICATE-----\nY2Q=\n-----END CERTIFICATE-----\n")),
                  std::vector<QByteArray>{"cd"})
            << bad;
}

TEST(CertificateDERs, aBlockThatIsNotClosedIsDropped) {
    EXPECT_TRUE(certificateDERs(pem("-----BEGIN CERTIFICATE-----\nYWI=\n")).empty());
    // A new beginning forgets what was open.
    EXPECT_EQ(certificateDERs(pem("-----BEGIN CERTIFICATE-----\nYWI=\n-----BEGIN CERTIFICATE-----\nY2Q=\n"
                                  "-----END CERTIFICATE-----\n")),
              std::vector<QByteArray>{"cd"});
}

TEST(CertificateDERs, anotherKindOfBlockIsIgnored) {
    EXPECT_TRUE(certificateDERs(pem("-----BEGIN PRIVATE KEY-----\nYWI=\n-----END PRIVATE KEY-----\n")).empty());
}

struct Roots : testing::Test {
    QTemporaryDir folder;
    QString path = folder.filePath(QStringLiteral("pinned-roots.pem"));

    void write(const QByteArray& bytes) const {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
};

TEST_F(Roots, aGoodFileGivesItsRoots) {
    write("-----BEGIN CERTIFICATE-----\nYWI=\n-----END CERTIFICATE-----\n");
    EXPECT_EQ(loadPinnedRoots(path)->ders, std::vector<QByteArray>{"ab"});
}

TEST_F(Roots, aMissingEmptyOrUnreadableFileGivesNone) {
    EXPECT_TRUE(loadPinnedRoots(path)->ders.empty());
    EXPECT_TRUE(loadPinnedRoots(folder.path())->ders.empty());
    write({});
    EXPECT_TRUE(loadPinnedRoots(path)->ders.empty());
    write("\xff\n-----BEGIN CERTIFICATE-----\nYWI=\n-----END CERTIFICATE-----\n");
    EXPECT_TRUE(loadPinnedRoots(path)->ders.empty());
}

TEST_F(Roots, aFileBeyondAMegabyteGivesNone) {
    write("-----BEGIN CERTIFICATE-----\nYWI=\n-----END CERTIFICATE-----\n" + QByteArray(1024 * 1024, '\n'));
    EXPECT_TRUE(loadPinnedRoots(path)->ders.empty());
}

} // namespace
} // namespace vennic
