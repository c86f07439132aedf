#include "dbtestutil.h"
#include "pgserver.h"
#include "reportbuilder.h"
#include "tempdir.h"

#include <QProcess>
#include <QRegularExpression>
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
        return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()),
                QString::fromUtf8(p.readAllStandardError())};
    }

    static QString allColumns()
    {
        return QStringLiteral(
            "yada, yparsel, yhispay, yhispayda, \"hisyuzolçumu\", yalan, adi, soyadi, babaadi, "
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
    for (const QString &password :
         {QStringLiteral("Wr0ngHorse"), QStringLiteral("Wr0ng@Horse"), QStringLiteral("Wr0ng:Ho@rse@")}) {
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
    EXPECT_TRUE(r.err.contains(
        QStringLiteral("Cannot connect to the database server of 'postgresql://clerk@127.0.0.1:1/zefto': ")))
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
        copying =
            !own.query(QStringLiteral("SELECT 1 FROM pg_stat_progress_copy WHERE tuples_processed > 0")).isEmpty();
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
    EXPECT_TRUE(err.contains(
        QStringLiteral("Error 3151: The connection to the database server of '%1' was lost: ").arg(own.uri())))
        << err.toStdString();
    EXPECT_TRUE(err.contains(QStringLiteral("0 records were stored")));
    EXPECT_TRUE(out.contains(QStringLiteral("records stored 0,")));

    own.restart();
    EXPECT_EQ(own.query(QStringLiteral("SELECT count(*) FROM ovrekson"))[0][0].toInt(), 0);
}

// The office's set-up: roles.sql, then one login role per clerk.
class PgRolesTest : public PgConvertTest {
protected:
    void SetUp() override
    {
        PgConvertTest::SetUp();
        QProcess psql;
        psql.start(QStringLiteral("psql"),
                   {QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-h"), server.socketDir(),
                    QStringLiteral("-U"), QStringLiteral("postgres"), QStringLiteral("-d"), server.database(),
                    QStringLiteral("-f"), QStringLiteral(ROLES_SQL)});
        ASSERT_TRUE(psql.waitForFinished(60000));
        ASSERT_EQ(psql.exitCode(), 0) << psql.readAllStandardError().toStdString();
        // Roles belong to the whole server, which other tests' databases share.
        server.query(
            QStringLiteral("DO $$BEGIN IF to_regrole('anna') IS NULL THEN CREATE ROLE anna LOGIN; "
                           "CREATE ROLE berk LOGIN; CREATE ROLE mehmet LOGIN; END IF; END$$; "
                           "GRANT zefto_clerk TO anna, berk; GRANT zefto_supervisor TO mehmet"));
    }

    Result as(const QString &role, const char *program, const QStringList &args)
    {
        QProcess p;
        p.start(QString::fromUtf8(program), QStringList{QStringLiteral("--database"), server.uri({}, role)} + args);
        EXPECT_TRUE(p.waitForFinished(120000));
        return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()),
                QString::fromUtf8(p.readAllStandardError())};
    }
};

TEST_F(PgRolesTest, ClerksConvertReadAndExportUnderTheirOwnRoleAndOnlyASupervisorUndoes)
{
    const QString five =
        write(QStringLiteral("five.txt"), report::join(report::paginate(report::sampleTable(5 * 50 - 2))));
    EXPECT_EQ(as(QStringLiteral("anna"), ZEFTO_CONVERT, {QStringLiteral(SAMPLE_REPORT)}).status, 0);
    const Result berk = as(QStringLiteral("berk"), ZEFTO_CONVERT, {five});
    EXPECT_EQ(berk.status, 0) << berk.err.toStdString();
    EXPECT_TRUE(berk.err.isEmpty()) << berk.err.toStdString();

    // The log names each run's role as the server filled it in; a clerk cannot write it.
    const Result log = as(QStringLiteral("anna"), ZEFTO_RECORDS, {QStringLiteral("log")});
    EXPECT_EQ(log.status, 0) << log.err.toStdString();
    EXPECT_EQ(log.out.count(QStringLiteral(" as anna ")), 1) << log.out.toStdString();
    EXPECT_EQ(log.out.count(QStringLiteral(" as berk ")), 1) << log.out.toStdString();
    EXPECT_EQ(server.query(QStringLiteral("SELECT role_name FROM zefto_conversions ORDER BY id")),
              (QList<QVariantList>{{QStringLiteral("anna")}, {QStringLiteral("berk")}}));
    // Each clerk's entry went in with the check of its shares.
    EXPECT_EQ(server.query(QStringLiteral("SELECT count(*) FROM zefto_conversions WHERE rule4_checked > 0"))
                  .value(0)
                  .value(0)
                  .toLongLong(),
              2);
    EXPECT_EQ(as(QStringLiteral("anna"), ZEFTO_RECORDS,
                 {QStringLiteral("show"), QStringLiteral("--conversion"), QStringLiteral("2")})
                  .status,
              0);
    EXPECT_EQ(
        as(QStringLiteral("anna"), ZEFTO_RECORDS, {QStringLiteral("export"), path(QStringLiteral("all.csv"))}).status,
        0);
    EXPECT_EQ(QFile(path(QStringLiteral("all.csv"))).size() > 0, true);

    // A clerk's undo is refused before anything is done, saying what is missing and who grants it; nothing else.
    const Result refused = as(QStringLiteral("anna"), ZEFTO_RECORDS, {QStringLiteral("undo"), QStringLiteral("last")});
    EXPECT_EQ(refused.status, 2);
    EXPECT_TRUE(refused.out.isEmpty()) << refused.out.toStdString();
    EXPECT_EQ(refused.err,
              QStringLiteral("zefto-records: error 3027: Cannot undo conversions in '%1': the role 'anna' lacks the "
                             "privilege DELETE on ovrekson. The "
                             "owner of ovrekson ('postgres') or a superuser can grant it, for example: GRANT "
                             "zefto_supervisor TO \"anna\";\n")
                  .arg(server.uri({}, QStringLiteral("anna"))));
    // A supervisor's undo last takes back only its own; another's is named by its id.
    EXPECT_EQ(as(QStringLiteral("mehmet"), ZEFTO_RECORDS, {QStringLiteral("undo"), QStringLiteral("last")}).status, 2);
    const Result undone = as(QStringLiteral("mehmet"), ZEFTO_RECORDS, {QStringLiteral("undo"), QStringLiteral("1")});
    EXPECT_EQ(undone.status, 0) << undone.err.toStdString();
    EXPECT_EQ(server.query(QStringLiteral("SELECT count(*) FROM ovrekson"))[0][0].toInt(), 248);
}

TEST_F(PgConvertTest, ARunTakesFourRoundTripsAndNoServerNoticeReachesTheOperator)
{
    // Every statement of this database's sessions logged; the log() of a shared server's database is theirs alone.
    server.query(QStringLiteral("ALTER DATABASE %1 SET log_statement = 'all'").arg(server.database()),
                 QStringLiteral("postgres"));
    const PgTarget &logged = server;
    EXPECT_EQ(convert({QStringLiteral("--database"), logged.uri(), QStringLiteral(SAMPLE_REPORT)}).status, 0);
    // A notice on every log entry, as a server's own trigger might raise.
    logged.query(
        QStringLiteral("CREATE FUNCTION hello() RETURNS trigger LANGUAGE plpgsql AS $$BEGIN RAISE NOTICE "
                       "'hello from the server'; RETURN NEW; END$$; CREATE TRIGGER hello BEFORE INSERT ON "
                       "zefto_conversions FOR EACH ROW EXECUTE FUNCTION hello()"));
    // Every message the server logs (a batch of statements, or one with its values bound) is one round
    // trip, and so is the end of the one COPY. The message that commits the run is its last.
    const auto messagesOfRun = [&](const QStringList &args) {
        const qsizetype before = logged.log().size();
        const Result r = convert(QStringList{QStringLiteral("--database"), logged.uri()} + args);
        EXPECT_EQ(r.status, 0);
        EXPECT_TRUE(r.err.isEmpty()) << r.err.toStdString();
        QStringList messages =
            logged.log().mid(before).split(QRegularExpression(QStringLiteral("LOG:  (statement|execute [^:]*): ")));
        messages.removeFirst();
        EXPECT_TRUE(messages.value(messages.size() - 1).startsWith(QStringLiteral("INSERT INTO zefto_conversions")))
            << messages.join(u'\n').toStdString();
        // With the notification a records window listens for.
        EXPECT_TRUE(messages.value(messages.size() - 1)
                        .contains(QRegularExpression(QStringLiteral(";NOTIFY zefto_records;COMMIT *\\n"))))
            << messages.join(u'\n').toStdString();
        return messages;
    };
    const QString other =
        write(QStringLiteral("other.txt"), report::join(report::paginate(report::sampleTable(2 * 50 - 2))));
    const QStringList messages = messagesOfRun({other});
    EXPECT_EQ(messages.size() + 1, 4) << messages.join(u'\n').toStdString();
    EXPECT_EQ(messages.filter(QStringLiteral("COPY ovrekson")).size(), 1);
    // A report converted before holds nothing open while it is asked about: one round trip more.
    EXPECT_EQ(messagesOfRun({QStringLiteral("--again"), other}).size() + 1, 5);
}

TEST_F(PgConvertTest, AMissingPasswordIsToldWithThePgpassLineThatGivesIt)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), QDir::currentPath());
    env.remove(QStringLiteral("PGPASSWORD"));
    env.remove(QStringLiteral("PGPASSFILE"));
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(ZEFTO_CONVERT),
            {QStringLiteral("--database"), server.uri({}, QStringLiteral("clerk")), QStringLiteral(SAMPLE_REPORT)});
    ASSERT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 2);
    const QString err = QString::fromUtf8(p.readAllStandardError());
    EXPECT_TRUE(
        err.contains(QStringLiteral("the server asks for a password and none was given. Add this line, with the "
                                    "password, to ~/.pgpass (which only you may read: chmod 600 ~/.pgpass):\n"
                                    "localhost:5432:%1:clerk:PASSWORD")
                         .arg(server.database())))
        << err.toStdString();
}

TEST_F(PgConvertTest, NoOutputAboutAMalformedAddressHoldsACharacterOfItsPassword)
{
    const struct {
        const char *address, *password;
    } cases[] = {
        {"postgresql://clerk:Qx/Zw@localhost/tapu", "Qx/Zw"},
        {"postgresql://clerk:Qx?Zw@localhost/tapu", "Qx?Zw"},
        {"postgresql://clerk:Qx:Zw@localhost/tapu/x", "Qx:Zw"},
        {"postgresql://clerk:Qj/Zw@localhost", "Qj/Zw"},
        {"postgresql://clerk:12/Zw@localhost", "12/Zw"}, // port 12, database "Zw@localhost" in a literal reading
        {"postgresql://clerk@localhost/tapu?password=QxZw&Bad-Key=1", "QxZw"},
        {"postgresql://clerk@localhost/tapu?password=QxZw&port=x", "QxZw"},
        {"postgresql://clerk@localhost/tapu?password=Qx&Zw", "Qx&Zw"},
    };
    for (const auto &c : cases) {
        const Result r =
            convert({QStringLiteral("--database"), QString::fromUtf8(c.address), QStringLiteral(SAMPLE_REPORT)});
        EXPECT_EQ(r.status, 64) << c.address;
        EXPECT_TRUE(r.err.contains(QStringLiteral("is not a PostgreSQL address Zefto can use"))) << r.err.toStdString();
        const QString password = QString::fromUtf8(c.password);
        for (qsizetype i = 0; i + 2 <= password.size(); ++i)
            EXPECT_FALSE((r.out + r.err).contains(password.mid(i, 2))) << c.address << ": " << r.err.toStdString();
    }
}

TEST_F(PgConvertTest, ALogFromBeforeTheServersIdentityStillWorksAndReadsItAsEmpty)
{
    EXPECT_EQ(convert({QStringLiteral("--database"), server.uri(), QStringLiteral(SAMPLE_REPORT)}).status, 0);
    // Nor from before the shares' check: entries go in without its counts.
    server.query(
        QStringLiteral("ALTER TABLE zefto_conversions DROP COLUMN role_name, DROP COLUMN rule1_checked, "
                       "DROP COLUMN rule1_broken"));
    const Result again =
        convert({QStringLiteral("--again"), QStringLiteral("--database"), server.uri(), QStringLiteral(SAMPLE_REPORT)});
    EXPECT_EQ(again.status, 0) << again.err.toStdString();
    QProcess p;
    p.start(QStringLiteral(ZEFTO_RECORDS), {QStringLiteral("--database"), server.uri(), QStringLiteral("log")});
    ASSERT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 0);
    const QString log = QString::fromUtf8(p.readAllStandardOutput());
    EXPECT_EQ(log.count(QStringLiteral("Converted")), 2) << log.toStdString();
    EXPECT_FALSE(log.contains(QStringLiteral(" as "))) << log.toStdString();
}
