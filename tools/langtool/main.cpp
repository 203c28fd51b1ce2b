// langtool: converts language files between the scrambled form the programs
// ship and the readable ".txt" layout, writes the review export for
// translators and the scrambled defaults file "default.dat". Every
// conversion uses the programs' own routines, so a file this tool writes is
// read exactly as the programs read it.
#include "DefaultData.h"
#include "SafeFile.h"
#include "Translations.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <cstdio>

namespace {

// Returns 2, so that a wrong call can be told from a conversion that failed, which ends with 1.
int usage()
{
    std::fputs("usage: langtool COMMAND IN OUT\n"
               "  decode   IN.lang OUT.txt  unscramble a language file into its readable layout\n"
               "  encode   IN.txt  OUT.lang read a readable layout and write it scrambled\n"
               "  review   IN      OUT.txt  write the review export for translators\n"
               "  defaults IN.txt  OUT.dat  scramble name=value lines into a defaults file\n"
               "  undefaults IN.dat OUT.txt unscramble a defaults file\n"
               "  info     IN               print the header and the number of items\n",
               stderr);
    return 2;
}

// Reports a failure itself, so callers only turn false into an exit code. On failure bytes is left
// as it was.
bool readAll(const QString& name, QByteArray& bytes)
{
    QFile f(name);
    if (!f.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "langtool: cannot read %s: %s\n", qPrintable(name), qPrintable(f.errorString()));
        return false;
    }
    bytes = f.readAll();
    return true;
}

bool writeAll(const QString& name, const QByteArray& bytes)
{
    QString error;
    if (!plat::tryWriteFileAtomically(name, bytes, &error)) {
        std::fprintf(stderr, "langtool: cannot write %s: %s\n", qPrintable(name), qPrintable(error));
        return false;
    }
    return true;
}

// LoadFromFile's result is all that is looked at here, so the message names the file but gives no
// reason.
bool load(TLanguageFile& file, const QString& name)
{
    if (!file.LoadFromFile(name)) {
        std::fprintf(stderr, "langtool: cannot read %s\n", qPrintable(name));
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // Drops the program's own name, so args[0] is the command.
    const QStringList args = QCoreApplication::arguments().mid(1);
    if (args.isEmpty())
        return usage();
    const QString command = args[0];
    // value() gives an empty string for an index that is not there, so missing names need no count
    // of the arguments.
    const QString in = args.value(1);
    const QString out = args.value(2);
    // Only info does without OUT: "info a.lang" passes, "decode a.lang" gets the usage text.
    if (in.isEmpty() || (command != QLatin1String("info") && out.isEmpty()))
        return usage();

    if (command == QLatin1String("decode")) {
        // The bytes exactly as stored, unscrambled: nothing is normalised.
        QByteArray bytes;
        if (!readAll(in, bytes))
            return 1;
        // Changes the buffer in place. The file is not parsed into a TLanguageFile here, unlike in
        // encode, review and info.
        ScrambleLanguageBytes(bytes);
        return writeAll(out, bytes) ? 0 : 1;
    }
    if (command == QLatin1String("encode")) {
        // Checked before anything is loaded. suffix() is the part after the last dot and is
        // compared in lower case, so "a.lang.TXT" is refused as well.
        if (QFileInfo(out).suffix().toLower() == QLatin1String("txt")) {
            std::fputs("langtool: the scrambled file must not end in .txt (that name writes the review export)\n", stderr);
            return 1;
        }
        TLanguageFile file;
        if (!load(file, in))
            return 1;
        // SaveToFile writes the output itself, so its reason comes from LastError() and not from
        // writeAll.
        if (!file.SaveToFile(out)) {
            std::fprintf(stderr, "langtool: %s\n", qPrintable(file.LastError()));
            return 1;
        }
        std::printf("%d items written to %s\n", file.Count(), qPrintable(out));
        return 0;
    }
    if (command == QLatin1String("review")) {
        TLanguageFile file;
        if (!load(file, in))
            return 1;
        // The export is built in memory from the loaded items; only writing it can still fail at
        // this point.
        return writeAll(out, file.BuildReviewText()) ? 0 : 1;
    }
    // Both commands make the same ScrambleDefaults call, so reading a defaults file back relies on
    // that routine undoing itself when applied twice. A change to it has to keep this.
    if (command == QLatin1String("defaults") || command == QLatin1String("undefaults")) {
        QByteArray bytes;
        if (!readAll(in, bytes))
            return 1;
        return writeAll(out, ScrambleDefaults(bytes)) ? 0 : 1;
    }
    if (command == QLatin1String("info")) {
        TLanguageFile file;
        if (!load(file, in))
            return 1;
        int messages = 0;
        // Items of any other kind count only towards the total, so the messages printed below are
        // a part of the items and not an addition to them.
        for (int i = 0; i < file.Count(); ++i)
            messages += file.GetItem(i)->Kind == "Message" ? 1 : 0;
        std::printf("description: %s\nauthor: %s\nhelp file: %s\nmanual: %s\nencoding: %s\nitems: %d (%d messages)\n",
                    file.Description.constData(), file.Author.constData(), file.HelpFile.constData(),
                    file.ManualFile.constData(), file.GetSetting("encoding").constData(), file.Count(), messages);
        return 0;
    }
    // Reached by an unknown command that came with both names; one without OUT was already turned
    // away above.
    return usage();
}
