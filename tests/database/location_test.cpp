#include "dbtestutil.h"
#include "location.h"
#include "tempdir.h"

#include <gtest/gtest.h>

namespace location = zefto::location;

class LocationTest : public TempDirTest {
protected:
    void TearDown() override
    {
        qunsetenv(location::environmentVariable);
        TempDirTest::TearDown();
    }
};

TEST_F(LocationTest, TheOptionWinsOverTheEnvironmentWhichWinsOverTheDefault)
{
    qunsetenv(location::environmentVariable);
    EXPECT_EQ(location::chosen(std::nullopt), QStringLiteral("ovrek1.mdb"));
    qputenv(location::environmentVariable, QByteArray());
    EXPECT_EQ(location::chosen(std::nullopt), QStringLiteral("ovrek1.mdb"));
    qputenv(location::environmentVariable, "shared/kayit.mdb");
    EXPECT_EQ(location::chosen(std::nullopt), QStringLiteral("shared/kayit.mdb"));
    EXPECT_EQ(location::chosen(QStringLiteral("mine.mdb")), QStringLiteral("mine.mdb"));
    EXPECT_EQ(location::resolved(QStringLiteral("sub/../mine.mdb")), path(QStringLiteral("mine.mdb")));
}

TEST_F(LocationTest, AnUnreachableServerIsRefusedWithoutShowingItsPasswordAndNothingIsCreated)
{
    // Port 1 of this machine: nothing listens there.
    const QString address = QStringLiteral("postgresql://clerk:s3cret@127.0.0.1:1/tapu");
    EXPECT_TRUE(location::isServerAddress(address));
    EXPECT_FALSE(location::isServerAddress(QStringLiteral("postgresql.mdb")));
    EXPECT_FALSE(location::isServerAddress(QStringLiteral("/data/a:b.mdb")));
    EXPECT_EQ(location::shown(address), QStringLiteral("postgresql://clerk@127.0.0.1:1/tapu"));

    zefto::Database db;
    QString description;
    EXPECT_EQ(errorNumber([&] { db.open(address); }, &description), 3151);
    EXPECT_FALSE(description.contains(QStringLiteral("s3cret")));
    EXPECT_TRUE(description.startsWith(
        QStringLiteral("Cannot connect to the database server of 'postgresql://clerk@127.0.0.1:1/tapu': ")))
        << description.toStdString();
    EXPECT_TRUE(description.contains(QStringLiteral("Connection refused")));
    EXPECT_TRUE(QDir(path(QString())).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
}
