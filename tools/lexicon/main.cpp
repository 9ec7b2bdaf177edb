// The stand-in for the host encyclopedia: listens where the atlas sends its
// messages, connects to the atlas's listener and sends it the lines typed
// on standard input or given in a script, so a person can drive the atlas.

#include "core/gdrCodec.h"
#include "tools/lexicon/lexiconCommands.h"
#include "tools/lexicon/lexiconConsole.h"
#include "tools/lexicon/lexiconHost.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QLoggingCategory>

namespace {

// Accepts 1 to 65535. A non-number, "0" or "70000" is rejected with the value as given.
bool readPort(const QCommandLineParser& parser, const QCommandLineOption& option, quint16& port) {
    bool ok = false;
    const uint value = parser.value(option).toUInt(&ok);
    if (!ok || value == 0 || value > 65535) {
        lexiconConsole::status(QStringLiteral("bad port: %1").arg(parser.value(option)));
        return false;
    }
    port = static_cast<quint16>(value);
    return true;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("lexicon"));
    // The link's trace lines would repeat every message.
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Stand-in host of the atlas. Prints every message of the atlas and sends it "
                       "each line of the script and of standard input. Script lines \"#sleep N\" "
                       "wait N ms, \"#quit\" ends the host, other lines starting with \"#\" are "
                       "comments."));
    parser.addHelpOption();
    const QCommandLineOption listenOption(QStringLiteral("listen"),
                                          QStringLiteral("Port the atlas sends to (4243)."),
                                          QStringLiteral("port"), QStringLiteral("4243"));
    const QCommandLineOption atlasOption(QStringLiteral("connect"),
                                         QStringLiteral("Port the atlas listens on (4242)."),
                                         QStringLiteral("port"), QStringLiteral("4242"));
    const QCommandLineOption scriptOption(QStringLiteral("script"),
                                          QStringLiteral("Lines to send, before standard input."),
                                          QStringLiteral("file"));
    const QCommandLineOption codepageOption(QStringLiteral("codepage"),
                                            QStringLiteral("Code page of the link (Windows-1252)."),
                                            QStringLiteral("name"), QStringLiteral("Windows-1252"));
    parser.addOptions({listenOption, atlasOption, scriptOption, codepageOption});
    // process() prints help or an option error and exits the program itself.
    parser.process(app);

    quint16 listenPort = 0;
    quint16 atlasPort = 0;
    // Exit code 2 means bad arguments and 1 means the listener could not be opened.
    if (!readPort(parser, listenOption, listenPort) || !readPort(parser, atlasOption, atlasPort))
        return 2;
    // The code page name is passed as Latin-1 bytes and is set before any link traffic starts.
    if (!gdrCodec::setCodePage(parser.value(codepageOption).toLatin1())) {
        lexiconConsole::status(
            QStringLiteral("unknown code page %1").arg(parser.value(codepageOption)));
        return 2;
    }

    // The host starts listening and connecting before any command line exists, so script lines
    // find the host already set up.
    lexiconHost host(listenPort, atlasPort);
    if (!host.start())
        return 1;
    lexiconCommands commands;
    // The connections must exist before addScript, because addScript runs the script's lines at
    // once and signals emitted earlier would be lost.
    QObject::connect(&commands, &lexiconCommands::sigSend, &host, &lexiconHost::send);
    QObject::connect(&commands, &lexiconCommands::sigQuit, &host, &lexiconHost::quitWhenSent);
    if (parser.isSet(scriptOption) && !commands.addScript(parser.value(scriptOption))) {
        lexiconConsole::status(QStringLiteral("cannot read %1").arg(parser.value(scriptOption)));
        return 2;
    }
    // Standard input is watched only after the script is queued, so typed lines wait behind any
    // script lines still held up by a #sleep.
    commands.watchStandardInput();
    return app.exec();
}
