#pragma once
// The two files that steer an installation: setup.ini of the kit (the
// product's names, where the payload lies, the answers of an unattended
// run) and userinfo.ini, which the start-up program writes for the user who
// started the setup.

#include "INIStringList.h"
#include "StringList.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>

// Text of a setup file's line: UTF-8 when it is valid UTF-8, else the ANSI
// code page.
QString SetupText(const QByteArray& bytes);
// The platform's text-to-Boolean rule: "True"/"False" in any case, or a
// whole number (0 false, anything else true); Default for any other text.
bool SetupTextToBool(const QString& text, bool Default);

// The longest value (or line without a key) setup.ini may hold: longer
// than any folder path the system takes, and any name or text the window
// shows.
inline constexpr int MaxSetupValueLength = 4096;

// setup.ini held in memory with the three sections the engine reads often.
class TSetupIni {
public:
    // Why the file cannot steer an installation (a value too long), empty
    // when it can. The lines refused are left out of the file's values.
    QString Refusal() const { return refusal_; }

    // Raises the list's load error when the file cannot be read.
    void LoadFromFile(const QString& fileName);
    void SetText(const QByteArray& text);

    // The value after the first "=" of the first line of the whole file whose
    // text before that "=" is Key, ignoring case; not trimmed.
    QString ReadSetupValue(const QString& Key) const;
    // ReadSetupValue as a whole number; 0 for an empty or other text.
    int32_t ReadSetupInteger(const QString& Key) const;
    // [autosetup] text, its key compared exactly, the first %NAME% expanded.
    QString ReadAutoSetupString(const QString& Key, const QString& Default) const;
    bool ReadAutoSetupBool(const QString& Key, bool Default) const;
    // A value of any section (the [register] section, a library's section).
    QString ReadSectionValue(const QString& Section, const QString& Key, const QString& Default = QString()) const;

    // The lines of [delete] as written (empty and ";" lines included: the
    // copy routine decides what a line means).
    QStringList DeleteLines() const;
    TINIStringList& Whole() { return whole_; }

private:
    void extract();

    TINIStringList whole_;
    QString refusal_;
    std::unique_ptr<TINIStringList> autoSetup_;
    std::unique_ptr<TINIStringList> deletes_;
    std::unique_ptr<TINIStringList> register_;
};

// The installer's own folder, where setup.ini lies: the program folder
// unless a caller (a test, the start-up program's handover) set another.
QString SetupProgramFolder();
void SetSetupProgramFolder(const QString& folder);

// The process's setup.ini, read on first use from SetupProgramFolder() and
// kept until FreeSetupIni.
TSetupIni& SetupIni();
void FreeSetupIni();
QString ReadSetupValue(const QString& Key);
int32_t ReadSetupInteger(const QString& Key);
QString ReadAutoSetupString(const QString& Key, const QString& Default);
bool ReadAutoSetupBool(const QString& Key, bool Default);
// SetupProgramFolder() + SetupDir with a trailing "/"; SetupDir may
// separate its folders with "\" as kits made for Windows do.
QString SetupSourceFolder();

// userinfo.ini as name=value lines; empty when it cannot be read.
TStringList LoadUserInfo(const QString& fileName);
// A value looked up by name ignoring case.
QString UserInfoValue(const TStringList& userInfo, const QString& Name);
