// The files that the package installs beside the programs, held against the programs themselves:
// the manual pages against `kv20ctl --help` and `kv20 --help`, the Debian changelog against the
// version and the release date, the bash completion against `kv20ctl --help` and the settings record, the
// AppStream metainfo against the version, the device rule and the vendor ids, and the icons
// against the names and sizes the desktop entry and the icon theme expect.
#include "common/Version.h"
#include "device/Wire.h"
#include "i18n/LanguageTable.h"
#include "protocol/MouseConfig.h"

#include <QDate>
#include <QDir>
#include <QLocale>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>

using namespace kv20;

namespace {

const QString kAppId = QStringLiteral("io.github.kv20.configurator");

QString sourcePath(const QString &relative) {
    return QStringLiteral(KV20_SOURCE_DIR "/") + relative;
}

QString readText(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

QString helpText(const QString &program = QStringLiteral(KV20CTL_PATH)) {
    QProcess ctl;
    ctl.start(program, {QStringLiteral("--help")});
    if (!ctl.waitForFinished(30000) || ctl.exitCode() != 0)
        return {};
    return QString::fromUtf8(ctl.readAllStandardOutput());
}

// The terms of one section of the help ("Commands:", "Options:"): the first column of the lines
// indented by two spaces; descriptions run in the second column or on deeper-indented lines.
QStringList helpTerms(const QString &help, const QString &section) {
    QStringList terms;
    bool inside = false;
    static const QRegularExpression term(QStringLiteral("^  (\\S.*?)(?:\\s{2,}.*)?$"));
    for (const QString &line : help.split(QLatin1Char('\n'))) {
        if (!line.startsWith(QLatin1Char(' '))) {
            inside = line == section;
            continue;
        }
        if (const auto m = term.match(line); inside && m.hasMatch())
            terms << m.captured(1);
    }
    return terms;
}

// Macro arguments as roff splits them: at spaces, except inside double quotes.
QStringList roffArguments(const QString &text) {
    QStringList args;
    QString current;
    bool quoted = false, any = false;
    for (const QChar c : text) {
        if (c == QLatin1Char('"')) {
            quoted = !quoted;
            any = true;
        } else if (c == QLatin1Char(' ') && !quoted) {
            if (any)
                args << current;
            current.clear();
            any = false;
        } else {
            current += c;
            any = true;
        }
    }
    if (any)
        args << current;
    return args;
}

// The text a line of the manual page shows: font macros resolved (.B and .I join their arguments
// with spaces, .BR, .BI, .IR and the like join them without), font escapes dropped.
QString roffText(const QString &line) {
    static const QRegularExpression alternating(QStringLiteral("^\\.(BR|BI|IR|IB|RB|RI)\\s+(.*)$"));
    static const QRegularExpression single(QStringLiteral("^\\.(B|I)\\s+(.*)$"));
    QString text = line;
    if (const auto m = alternating.match(line); m.hasMatch())
        text = roffArguments(m.captured(2)).join(QString());
    else if (const auto s = single.match(line); s.hasMatch())
        text = roffArguments(s.captured(2)).join(QLatin1Char(' '));
    static const QRegularExpression font(QStringLiteral("\\\\f[BIRP]"));
    return text.remove(font)
        .replace(QStringLiteral("\\-"), QStringLiteral("-"))
        .replace(QStringLiteral("\\ "), QStringLiteral(" "));
}

// The tags of the tagged paragraphs (.TP) of one section (.SH NAME) of the manual page.
QStringList manTags(const QString &man, const QString &section) {
    QStringList tags;
    bool inside = false, tagNext = false;
    for (const QString &line : man.split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1String(".SH "))) {
            inside = line.mid(4).trimmed() == section;
            continue;
        }
        if (!inside)
            continue;
        if (tagNext) {
            tags << roffText(line);
            tagNext = false;
        } else if (line.trimmed() == QLatin1String(".TP")) {
            tagNext = true;
        }
    }
    return tags;
}

// What the completion offers for the words of a command line, split as bash splits them (at "=").
QStringList complete(const QStringList &words) {
    QProcess bash;
    bash.start(QStringLiteral("bash"),
               QStringList{QStringLiteral("-c"),
                           QStringLiteral("source \"$1\" && shift && COMP_WORDS=(\"$@\") && COMP_CWORD=$(($# - 1)) && "
                                          "_kv20ctl && printf '%s\\n' \"${COMPREPLY[@]}\""),
                           QStringLiteral("bash"), sourcePath(QStringLiteral("packaging/linux/completion/kv20ctl"))} +
                   words);
    if (!bash.waitForFinished(30000) || bash.exitCode() != 0)
        return {QStringLiteral("(bash failed: %1)").arg(QString::fromUtf8(bash.readAllStandardError()))};
    QStringList offered = QString::fromUtf8(bash.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    offered.sort();
    return offered;
}

QStringList sorted(QStringList list) {
    list.sort();
    return list;
}

// The second word of the help's "profile ..." or "macro ..." commands.
QStringList subcommands(const QStringList &commandTerms, const QString &command) {
    QStringList subs;
    for (const QString &term : commandTerms) {
        const QStringList words = term.split(QLatin1Char(' '));
        if (words.size() > 1 && words.first() == command)
            subs << words.at(1);
    }
    return sorted(subs);
}

QString hex4(int id) {
    return QStringLiteral("%1").arg(id, 4, 16, QLatin1Char('0')).toUpper();
}

} // namespace

class TestPackaging : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        m_help = helpText();
        QVERIFY2(!m_help.isEmpty(), "kv20ctl --help printed nothing");
        QVERIFY(!helpTerms(m_help, QStringLiteral("Commands:")).isEmpty());
        QVERIFY(!helpTerms(m_help, QStringLiteral("Options:")).isEmpty());
    }

    // Every command and option of the help has its paragraph in the manual page, in the same
    // order and spelled the same, and the page has none that the help lacks.
    void manualPageFollowsHelp_data() {
        QTest::addColumn<QString>("helpSection");
        QTest::addColumn<QString>("manSection");
        QTest::newRow("commands") << QStringLiteral("Commands:") << QStringLiteral("COMMANDS");
        QTest::newRow("options") << QStringLiteral("Options:") << QStringLiteral("OPTIONS");
    }
    void manualPageFollowsHelp() {
        QFETCH(QString, helpSection);
        QFETCH(QString, manSection);
        const QString man = readText(QStringLiteral(KV20_MANPAGE));
        QVERIFY2(!man.isEmpty(), KV20_MANPAGE);
        QCOMPARE(manTags(man, manSection), helpTerms(m_help, helpSection));
    }

    // The window's page: every option of `kv20 --help`, in the same order, and no other.
    void windowManualPageFollowsHelp() {
        const QString help = helpText(QStringLiteral(KV20_PATH));
        const QStringList options = helpTerms(help, QStringLiteral("Options:"));
        QVERIFY2(options.contains(QStringLiteral("--verbose")), qPrintable(help));
        const QString man = readText(QStringLiteral(KV20_WINDOW_MANPAGE));
        QVERIFY2(!man.isEmpty(), KV20_WINDOW_MANPAGE);
        QCOMPARE(manTags(man, QStringLiteral("OPTIONS")), options);
    }

    void manualPageCarriesTheRelease_data() {
        QTest::addColumn<QString>("path");
        QTest::newRow("kv20ctl.1") << QStringLiteral(KV20_MANPAGE);
        QTest::newRow("kv20.1") << QStringLiteral(KV20_WINDOW_MANPAGE);
    }
    void manualPageCarriesTheRelease() {
        QFETCH(QString, path);
        const QString man = readText(path);
        const QString th = man.section(QStringLiteral("\n.TH "), 1, 1).section(QLatin1Char('\n'), 0, 0);
        QCOMPARE(roffArguments(th).mid(2, 2),
                 (QStringList{QStringLiteral(KV20_RELEASE_DATE), QStringLiteral("kv20 " KV20_VERSION)}));
    }

    // The newest entry of the Debian changelog is this version, of the release date: a version
    // raised in CMake without its entry would ship a package whose changelog names another one.
    void debianChangelogCarriesTheRelease() {
        const QStringList lines =
            readText(sourcePath(QStringLiteral("packaging/debian/changelog"))).split(QLatin1Char('\n'));
        QVERIFY(!lines.isEmpty());
        static const QRegularExpression head(QStringLiteral("^kv20 \\(([^)]+)\\) \\w+; urgency=\\w+$"));
        const auto h = head.match(lines.first());
        QVERIFY2(h.hasMatch(), qPrintable(lines.first()));
        QCOMPARE(h.captured(1), QStringLiteral(KV20_VERSION));
        static const QRegularExpression trailer(
            QStringLiteral("^ -- .+ <[^>]+>  \\w{3}, (\\d{1,2} \\w{3} \\d{4}) \\d\\d:\\d\\d:\\d\\d [+-]\\d{4}$"));
        QString date;
        for (const QString &line : lines)
            if (const auto t = trailer.match(line); t.hasMatch() && date.isEmpty())
                date = t.captured(1);
        QVERIFY2(!date.isEmpty(), "the newest entry has no trailer line");
        QCOMPARE(QLocale::c().toDate(date, QStringLiteral("d MMM yyyy")),
                 QDate::fromString(QStringLiteral(KV20_RELEASE_DATE), Qt::ISODate));
    }

    // Fixed cases of the completion, with the words as bash hands them over.
    void completion_data() {
        QTest::addColumn<QStringList>("words");
        QTest::addColumn<QStringList>("expected");
        auto row = [](const char *name, const QString &line, const QString &offered) {
            QStringList words = line.split(QLatin1Char('|'));
            QTest::newRow(name) << words << sorted(offered.split(QLatin1Char(' '), Qt::SkipEmptyParts));
        };
        row("command prefix", QStringLiteral("kv20ctl|pro"), QStringLiteral("profile"));
        row("after an option", QStringLiteral("kv20ctl|--json|p"), QStringLiteral("profile"));
        row("option prefix", QStringLiteral("kv20ctl|--v"), QStringLiteral("--verbose --version --virtual="));
        row("language after =", QStringLiteral("kv20ctl|--lang|=|"), QStringLiteral("en es fr ru zh"));
        row("language prefix", QStringLiteral("kv20ctl|--lang|=|e"), QStringLiteral("en es"));
        row("virtual kind", QStringLiteral("kv20ctl|--virtual|=|d"), QStringLiteral("dongle"));
        row("virtual fault", QStringLiteral("kv20ctl|--virtual|=|both,m"), QStringLiteral("both,mute-writes"));
        row("virtual fault with a value", QStringLiteral("kv20ctl|--virtual|=|dongle,c"),
            QStringLiteral("dongle,corrupt-macro"));
        row("virtual second fault", QStringLiteral("kv20ctl|--virtual|=|cable,silent,f"),
            QStringLiteral("cable,silent,fail-writes"));
        row("set field", QStringLiteral("kv20ctl|set|rep"), QStringLiteral("report_rate="));
        row("set second field", QStringLiteral("kv20ctl|set|report_rate|=|2|dpi3"), QStringLiteral("dpi3_value="));
        row("set value", QStringLiteral("kv20ctl|set|report_rate|=|"), QString());
        row("key button", QStringLiteral("kv20ctl|--lang|=|en|key|"), QStringLiteral("1 2 3 4 5"));
        row("key action", QStringLiteral("kv20ctl|key|4|"), QString());
        row("profile name", QStringLiteral("kv20ctl|profile|switch|"), QString());
        row("operand of info", QStringLiteral("kv20ctl|info|"), QString());
        row("operand of reset", QStringLiteral("kv20ctl|reset|"), QString());
    }
    void completion() {
        QFETCH(QStringList, words);
        QFETCH(QStringList, expected);
        QCOMPARE(complete(words), expected);
    }

    // The words the completion offers are those the program takes.
    void completionFollowsProgram() {
        const QStringList commandTerms = helpTerms(m_help, QStringLiteral("Commands:"));
        QSet<QString> commands;
        for (const QString &term : commandTerms)
            commands.insert(term.section(QLatin1Char(' '), 0, 0));
        QStringList commandList(commands.begin(), commands.end());
        QCOMPARE(complete({QStringLiteral("kv20ctl"), QString()}), sorted(commandList));

        QStringList options;
        for (const QString &term : helpTerms(m_help, QStringLiteral("Options:")))
            for (QString option : term.split(QStringLiteral(", "))) {
                if (option.contains(QLatin1Char('=')))
                    option = option.section(QLatin1Char('='), 0, 0) + QLatin1Char('=');
                options << option;
            }
        QCOMPARE(complete({QStringLiteral("kv20ctl"), QStringLiteral("-")}), sorted(options));

        for (const QString &command : {QStringLiteral("profile"), QStringLiteral("macro")})
            QCOMPARE(complete({QStringLiteral("kv20ctl"), command, QString()}), subcommands(commandTerms, command));

        QStringList fields;
        for (const auto &field : MouseConfig::fields())
            fields << QString::fromLatin1(field.name) + QLatin1Char('=');
        QCOMPARE(complete({QStringLiteral("kv20ctl"), QStringLiteral("set"), QString()}), sorted(fields));

        QStringList languages;
        for (const Language &language : LanguageTable::languages())
            languages << language.code;
        QCOMPARE(complete({QStringLiteral("kv20ctl"), QStringLiteral("--lang"), QStringLiteral("=")}),
                 sorted(languages));
    }

    // Files are offered where a command takes a file, and nowhere else.
    void completionOffersFiles_data() {
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<bool>("files");
        QTest::newRow("profile import") << QStringList{QStringLiteral("profile"), QStringLiteral("import")} << true;
        QTest::newRow("profile export") << QStringList{QStringLiteral("profile"), QStringLiteral("export"),
                                                       QStringLiteral("onboardConfig")}
                                        << true;
        QTest::newRow("macro upload") << QStringList{QStringLiteral("macro"), QStringLiteral("upload")} << true;
        QTest::newRow("profile export name")
            << QStringList{QStringLiteral("profile"), QStringLiteral("export")} << false;
        QTest::newRow("macro dump") << QStringList{QStringLiteral("macro"), QStringLiteral("dump")} << false;
    }
    void completionOffersFiles() {
        QFETCH(QStringList, before);
        QFETCH(bool, files);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QFile(dir.filePath(QStringLiteral("macros one.json"))).open(QIODevice::WriteOnly);
        QFile(dir.filePath(QStringLiteral("profile.json"))).open(QIODevice::WriteOnly);
        const QStringList words = QStringList{QStringLiteral("kv20ctl")} + before + QStringList{dir.filePath("m")};
        QCOMPARE(complete(words), files ? QStringList{dir.filePath(QStringLiteral("macros one.json"))} : QStringList{});
    }

    // The software centre offers the program for exactly the vendor ids that the device rule
    // opens to the user and that the program admits as the mouse.
    void metainfoNamesTheMouse() {
        const QString rule = readText(sourcePath(QStringLiteral("packaging/linux/70-kv20.rules")));
        QSet<QString> ruleVendors;
        static const QRegularExpression kernels(QStringLiteral("KERNELS==\"\\*:([0-9A-F]{4}):\\*\""));
        for (auto it = kernels.globalMatch(rule); it.hasNext();)
            ruleVendors.insert(it.next().captured(1));
        const QSet<QString> mouseVendors{hex4(wire::kCableVendorId), hex4(wire::kReceiverVendorId),
                                         hex4(wire::kSharedVendorId)};
        QCOMPARE(ruleVendors, mouseVendors);

        QSet<QString> modaliasVendors;
        QString releaseVersion, releaseDate, launchable, id;
        QXmlStreamReader xml(readText(sourcePath(QStringLiteral("packaging/linux/%1.metainfo.xml").arg(kAppId))));
        while (!xml.atEnd()) {
            if (xml.readNext() != QXmlStreamReader::StartElement)
                continue;
            const auto name = xml.name();
            if (name == QLatin1String("release") && releaseVersion.isEmpty()) {
                // The newest release comes first.
                releaseVersion = xml.attributes().value(QLatin1String("version")).toString();
                releaseDate = xml.attributes().value(QLatin1String("date")).toString();
            } else if (name == QLatin1String("modalias")) {
                const QString alias = xml.readElementText();
                static const QRegularExpression usb(QStringLiteral("^usb:v([0-9A-F]{4})p\\*$"));
                const auto m = usb.match(alias);
                QVERIFY2(m.hasMatch(), qPrintable(alias));
                modaliasVendors.insert(m.captured(1));
            } else if (name == QLatin1String("launchable")) {
                launchable = xml.readElementText();
            } else if (name == QLatin1String("id")) {
                id = xml.readElementText();
            }
        }
        QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
        QCOMPARE(modaliasVendors, mouseVendors);
        QCOMPARE(releaseVersion, QStringLiteral(KV20_VERSION));
        QCOMPARE(releaseDate, QStringLiteral(KV20_RELEASE_DATE));
        QCOMPARE(id, kAppId);
        QCOMPARE(launchable, kAppId + QStringLiteral(".desktop"));
        QVERIFY(QFile::exists(sourcePath(QStringLiteral("packaging/linux/") + launchable)));
    }

    // Each PNG of the icon theme is as large as its folder says, and the desktop entry names the icon.
    void iconsHaveTheirSizes() {
        const QString desktop = readText(sourcePath(QStringLiteral("packaging/linux/%1.desktop").arg(kAppId)));
        QVERIFY(desktop.contains(QStringLiteral("\nIcon=%1\n").arg(kAppId)));
        QVERIFY(QFile::exists(sourcePath(QStringLiteral("packaging/linux/icons/%1.svg").arg(kAppId))));
        for (const int size : {16, 24, 32, 48, 64, 128, 256, 512}) {
            const QString path =
                sourcePath(QStringLiteral("packaging/linux/icons/hicolor/%1x%1/apps/%2.png").arg(size).arg(kAppId));
            const QImage image(path);
            QVERIFY2(!image.isNull(), qPrintable(path));
            QCOMPARE(image.size(), QSize(size, size));
            QVERIFY2(image.hasAlphaChannel(), qPrintable(path));
        }
    }

private:
    QString m_help;
};

QTEST_GUILESS_MAIN(TestPackaging)
#include "test_packaging.moc"
