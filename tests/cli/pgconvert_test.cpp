#include "dbtestutil.h"
#include "pgserver.h"
#include "reportbuilder.h"
#include "tempdir.h"

#include <QProcess>
#include <QThread>
#include <csignal>
#include <gtest/gtest.h>

// The converter writing to a PostgreSQL server.
class PgConvertTest : public TempDirTest {
protected:
    void SetUp() override
    {
        TempDirTest::SetUp();
        ASSERT_TRUE(server.isRunning());
    }

    struct Result {
        int status;
        QString out, err;
    };

    Result convert(const QStringList &args)
    {
        QProcess p;
        p.setWorkingDirectory(QDir::currentPath());
        p.start(QStringLiteral(ZEFTO_CONVERT), args);
        EXPECT_TRUE(p.waitForFinished(120000));
        return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError())};
    }

    static QString allColumns()
    {
        return QStringLiteral("yada, yparsel, yhispay, yhispayda, \"hisyuzolçumu\", yalan, adi, soyadi, babaadi, "
                              "epafta, eada, eparsel, ehispay, ehispayda, ealan, tapu, dop, tahsis, mahalle");
    }

    // Rows as text, NULL told apart from every text.
    static QStringList asText(const QList<QVariantList> &rows)
    {
        QStringList out;
        for (const QVariantList &r : rows) {
            QStringList fields;
            for (const QVariant &v : r)
                fields << (v.isNull() ? QStringLiteral("<NULL>") : v.toString());
            out << fields.join(u'|');
        }
        return out;
    }

    PgDatabase server;
};

TEST_F(PgConvertTest, TheServerGetsTheVeryRecordsTheFileGets)
{
    std::vector<QByteArray> lines = report::paginate(report::sampleTable(5 * 50 - 2));
    const QString report = write(QStringLiteral("five.txt"), report::join(lines));
    for (const QString &r : {QStringLiteral(SAMPLE_REPORT), report}) {
        const Result onServer = convert({QStringLiteral("--database"), server.uri(), r});
        const Result onFile = convert({QStringLiteral("--database"), QStringLiteral("file.mdb"), r});
        EXPECT_EQ(onServer.status, onFile.status) << onServer.out.toStdString() << onServer.err.toStdString();
        EXPECT_EQ(onServer.out, onFile.out);
    }
    const QString sql = QStringLiteral("SELECT %1 FROM ovrekson ORDER BY id").arg(allColumns());
    const QStringList fromServer = asText(server.query(sql));
    ASSERT_EQ(fromServer.size(), 120 + 248);
    EXPECT_EQ(fromServer, asText(rawRows(path(QStringLiteral("file.mdb")), sql)));
}

TEST_F(PgConvertTest, AWrongPasswordOrAnUnreachableServerIsToldWithoutThePassword)
{
    // "@" and ":" may be typed as they are in a password; no piece of one is shown.
    Result r;
    for (const QString &password : {QStringLiteral("Wr0ngHorse"), QStringLiteral("Wr0ng@Horse"), QStringLiteral("Wr0ng:Ho@rse@")}) {
        const QString wrong =
            QStringLiteral("postgresql://clerk:%1@/%2?host=%3").arg(password, server.database(), server.socketDir());
        r = convert({QStringLiteral("--database"), wrong, QStringLiteral(SAMPLE_REPORT)});
        EXPECT_EQ(r.status, 2);
        EXPECT_TRUE(r.err.contains(QStringLiteral("Cannot connect to the database server of '%1': ")
                                       .arg(server.uri({}, QStringLiteral("clerk")))))
            << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(QStringLiteral("password authentication failed for user \"clerk\"")));
        for (const QString &piece : {QStringLiteral("Wr0ng"), QStringLiteral("Horse"), QStringLiteral("Ho@rse")})
            EXPECT_FALSE((r.out + r.err).contains(piece)) << r.err.toStdString();
    }

    r = convert({QStringLiteral("--database"), QStringLiteral("postgresql://clerk:Wr0ngHorse@127.0.0.1:1/zefto"),
                 QStringLiteral(SAMPLE_REPORT)});
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(r.err.contains(QStringLiteral("Cannot connect to the database server of 'postgresql://clerk@127.0.0.1:1/zefto': ")))
        << r.err.toStdString();
    EXPECT_FALSE((r.out + r.err).contains(QStringLiteral("Wr0ngHorse")));
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("ovrek1.mdb"))));
}

TEST_F(PgConvertTest, AServerKilledMidRunStoresNothingOfItAndTheConverterExitsWithTwo)
{
    PgServer own; // killed: a server of its own
    ASSERT_TRUE(own.isRunning());
    std::vector<QByteArray> lines = report::paginate(report::sampleTable(520 * 50 - 3));
    const QString report = write(QStringLiteral("big.txt"), report::join(lines));
    QProcess p;
    p.start(QStringLiteral(ZEFTO_CONVERT), {QStringLiteral("--database"), own.uri(), report});
    ASSERT_TRUE(p.waitForStarted());
    // Caught while its records stream in: held still, the server killed under it, then let go.
    bool copying = false;
    while (!copying && p.state() == QProcess::Running) {
        copying = !own.query(QStringLiteral("SELECT 1 FROM pg_stat_activity WHERE query LIKE 'COPY ovrekson%'"
                                               " AND state = 'active'"))
                       .isEmpty();
        if (!copying)
            QThread::msleep(2);
    }
    ASSERT_TRUE(copying) << "the run ended before it could be caught";
    ::kill(pid_t(p.processId()), SIGSTOP);
    own.kill();
    ::kill(pid_t(p.processId()), SIGCONT);
    ASSERT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 2);
    const QString out = QString::fromUtf8(p.readAllStandardOutput());
    const QString err = QString::fromUtf8(p.readAllStandardError());
    EXPECT_TRUE(err.contains(QStringLiteral("Error 3151: The connection to the database server of '%1' was lost: ")
                                 .arg(own.uri())))
        << err.toStdString();
    EXPECT_TRUE(err.contains(QStringLiteral("0 records were stored")));
    EXPECT_TRUE(out.contains(QStringLiteral("records stored 0,")));

    own.restart();
    EXPECT_EQ(own.query(QStringLiteral("SELECT count(*) FROM ovrekson"))[0][0].toInt(), 0);
}
