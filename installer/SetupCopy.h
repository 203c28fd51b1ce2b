#pragma once
// Copying the payload into the install folder, keeping what the user
// changed. Every installed file gets a release stamp (its source's date at
// 00:00:00), so that a later installation tells a file the user edited
// (another time of day) from one the installer wrote.

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>

class TInstaller;
class TSetupIni;

// The text of a DOS error code, empty for an unknown one; logs "Error: "
// with the text.
QString DosErrorText(int code);
// "0" followed by every decimal digit of the text, as a number; 0 when that
// does not fit.
int32_t DigitsToInt(const QString& text);
// The system's text of the last error of this thread; empty when none.
QString LastSystemErrorText();

// The support address the copy error box names.
inline constexpr const char* SupportAddress = "support@quorvex.example";

struct CopySettings {
    QString InstallFolder; // with a trailing "/"
    QString SourceFolder;  // the setup source folder, with a trailing "/"
    // The kit's folder: nothing is copied from outside it, whatever a link
    // in the payload leads to. Empty: the source folder.
    QString KitFolder;
    bool CopyKeywords = true;
    bool CopyTemplates = true;
    // The report program or the manager of the database file system: their
    // kits carry no optional keyword or template files.
    bool KnownProduct = false;
    // The report program's build leaves plug-in folders to their own step
    // and counts the bytes into the record.
    bool ReportProgramBuild = false;
    QStringList DeleteLines;
    // For the helper library's section; may be null.
    const TSetupIni* Setup = nullptr;
};

class TSetupCopier {
public:
    TSetupCopier(CopySettings settings, TInstaller& installer);

    // The counting pass: sums the sizes for the progress.
    bool CountFiles();
    // The real pass: [delete], then the copy.
    bool InstallFiles();

    bool CopyFiles(const QString& relative);
    bool CopyOneFile(const QString& source, const QString& target);
    bool IsSkippedFile(const QString& source, const QString& target) const;
    bool IsProtectedUserFile(const QString& name, const QString& target) const;
    bool MayReplaceFile(const QString& source, const QString& target);
    static bool SameFileContents(const QString& a, const QString& b);
    static bool IsChangedFile(const QString& path);

    bool Counting = false;
    // Whether the last CopyOneFile wrote its target: only what was written
    // is recorded as installed.
    bool Copied = false;
    int64_t BytesTotal = 0;
    int64_t BytesDone = 0;
    // The first file of the kit (relative to its source folder) whose name
    // the record cannot hold; InstallFiles then copies nothing.
    QString RefusedName;
    QString LastCopyError;
    QString LastCopyErrorFile;
    // The progress bar's position, 0 to 100.
    std::function<void(int)> Progress;

private:
    void deleteListedFiles();
    // Says which name was refused (see RefusedName); true when one was.
    bool refuseNames();
    void SetCopyProgress(int64_t bytes);
    QString relativeToSource(const QString& source) const;

    // Makes a folder of the payload; true when this run created it.
    bool makeFolder(const QString& folder);

    // True when the entry or the opened file lies inside the kit.
    bool insideKit(const QString& path) const;

    CopySettings settings_;
    QString kitRoot_;
    TInstaller& installer_;
    int lastErrno_ = 0;
    // Files written so far, so that a folder the run did not create is
    // recorded once something was copied into it.
    int filesCopied_ = 0;
};
