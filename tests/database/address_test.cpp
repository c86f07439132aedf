#include "dbtestutil.h"
#include "location.h"
#include "postgres/address.h"

#include <gtest/gtest.h>

using zefto::postgres::Address;

namespace {

Address parsed(const QString &uri)
{
    QString problem;
    const std::optional<Address> a = Address::parse(uri, &problem);
    EXPECT_TRUE(a.has_value()) << uri.toStdString() << ": " << problem.toStdString();
    return a.value_or(Address{});
}

QString refusal(const QString &uri)
{
    QString problem;
    EXPECT_FALSE(Address::parse(uri, &problem).has_value()) << uri.toStdString();
    return problem;
}

} // namespace

TEST(AddressTest, EveryPartOfTheUriGoesToItsField)
{
    const Address a =
        parsed(QStringLiteral("postgresql://clerk:s%40cret@db.office:6432/tapu?sslmode=require&connect_timeout=5"));
    EXPECT_EQ(a.user, QStringLiteral("clerk"));
    EXPECT_EQ(a.password, QStringLiteral("s@cret"));
    EXPECT_EQ(a.host, QStringLiteral("db.office"));
    EXPECT_EQ(a.port, 6432);
    EXPECT_EQ(a.dbname, QStringLiteral("tapu"));
    ASSERT_EQ(a.options.size(), 2);
    EXPECT_EQ(a.options[0], std::pair(QStringLiteral("sslmode"), QStringLiteral("require")));
    EXPECT_EQ(a.options[1], std::pair(QStringLiteral("connect_timeout"), QStringLiteral("5")));
    EXPECT_EQ(a.shown, QStringLiteral("postgresql://clerk@db.office:6432/tapu?sslmode=require&connect_timeout=5"));
}

TEST(AddressTest, MissingPartsAreLeftToLibpqAndASocketFolderComesFromTheQuery)
{
    const Address a = parsed(QStringLiteral("postgres://postgres@/zefto?host=/tmp/pg%20sock"));
    EXPECT_EQ(a.user, QStringLiteral("postgres"));
    EXPECT_TRUE(a.password.isEmpty());
    EXPECT_EQ(a.host, QStringLiteral("/tmp/pg sock"));
    EXPECT_EQ(a.port, -1);
    EXPECT_EQ(a.dbname, QStringLiteral("zefto"));
    EXPECT_TRUE(a.options.isEmpty());

    const Address bare = parsed(QStringLiteral("postgresql://"));
    EXPECT_TRUE(bare.user.isEmpty() && bare.host.isEmpty() && bare.dbname.isEmpty());
    EXPECT_EQ(bare.port, -1);

    const Address v6 = parsed(QStringLiteral("postgresql://[::1]:5433/tapu"));
    EXPECT_EQ(v6.host, QStringLiteral("::1"));
    EXPECT_EQ(v6.port, 5433);
}

TEST(AddressTest, APasswordIsNeverShownWhereverItWasWritten)
{
    EXPECT_EQ(parsed(QStringLiteral("postgresql://clerk:pa:ss@h/d")).shown, QStringLiteral("postgresql://clerk@h/d"));
    const Address inQuery = parsed(QStringLiteral("postgresql://clerk@h/d?password=s3cret&sslmode=disable"));
    EXPECT_EQ(inQuery.password, QStringLiteral("s3cret"));
    EXPECT_EQ(inQuery.shown, QStringLiteral("postgresql://clerk@h/d?sslmode=disable"));
    EXPECT_EQ(zefto::location::shown(QStringLiteral("postgresql://clerk:s3cret@h/d?password=x")),
              QStringLiteral("postgresql://clerk@h/d"));
}

TEST(AddressTest, MalformedAddressesAreRefusedWithTheReason)
{
    EXPECT_EQ(refusal(QStringLiteral("postgresql://h:99999/d")),
              QStringLiteral("the port '99999' is not a number from 1 to 65535"));
    EXPECT_EQ(refusal(QStringLiteral("postgresql://h:x/d")),
              QStringLiteral("the port 'x' is not a number from 1 to 65535"));
    EXPECT_EQ(refusal(QStringLiteral("postgresql://h/d/e")), QStringLiteral("a database name has no '/'"));
    EXPECT_EQ(refusal(QStringLiteral("postgresql://h/d?sslmode")),
              QStringLiteral("the parameter 'sslmode' has no value"));
    EXPECT_EQ(refusal(QStringLiteral("postgresql://h/d?Bad-Key=1")),
              QStringLiteral("'Bad-Key' is not a connection parameter"));
    EXPECT_EQ(refusal(QStringLiteral("mysql://h/d")), QStringLiteral("it does not start with postgresql://"));
}

TEST(AddressTest, OnlyPostgresAddressesPassResolutionUnchanged)
{
    const QString uri = QStringLiteral("postgresql://clerk:s3cret@db.office/tapu");
    EXPECT_EQ(zefto::location::resolved(uri), uri);
    QString description;
    EXPECT_EQ(errorNumber([] { zefto::location::resolved(QStringLiteral("mysql://clerk:s3cret@db.office/tapu")); },
                          &description),
              3051);
    EXPECT_EQ(description, QStringLiteral("'mysql://clerk@db.office/tapu' is a database server address of a kind Zefto "
                                          "cannot use. Name a database file (default: ovrek1.mdb) or a PostgreSQL "
                                          "address (postgresql://user@host/database)."));
    EXPECT_EQ(
        errorNumber([] { zefto::location::resolved(QStringLiteral("postgresql://clerk:s3cret@db.office:0/tapu")); },
                    &description),
        3051);
    EXPECT_EQ(description, QStringLiteral("'postgresql://clerk@db.office:0/tapu' is not a PostgreSQL address Zefto can "
                                          "use: the port '0' is not a number from 1 to 65535."));
}
