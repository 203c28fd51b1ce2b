#pragma once
// The in-memory tree of one registry hive and its text file.
//
// The file is UTF-8 text in the style of a .reg export, one section per key:
//
//   ; Quorvex registry hive HKEY_CURRENT_USER
//
//   [Software\Quorvex\Vantrel\Report Window]
//   "Top"=dword:00000064
//   "Dir"="/home/ann/reports"
//   @="the default value"
//   "Zoom"=hex:00,00,00,00,00,00,f8,3f
//
// Section names are key paths below the hive's root ("[]" is the root
// itself). Data forms:
//   "text"            REG_SZ            expand:"text"      REG_EXPAND_SZ
//   multi:"a","b"     REG_MULTI_SZ      dword:0000002a     REG_DWORD
//   qword:000000000000002a REG_QWORD    hex:01,02          REG_BINARY
//   hex(N):01,02      any type N (hexadecimal), with its bytes as stored
// A value whose bytes the readable form cannot give back exactly (a string
// without its terminating zero, a DWORD of 3 bytes) is written as hex(N).
// Strings escape \\ \" \n \r \t \0 and other control characters as \uHHHH.
// Long hex data continues on the next line after ",\". Lines starting with
// ";" or "#" are comments; CR LF and LF are both read; a UTF-8 byte-order
// mark is skipped. Lines that cannot be read are skipped (and reported
// through the optional warnings list), and so are sections whose key path is
// deeper than kMaxKeyDepth, with their values.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <vector>

namespace plat::regfile {

// The deepest key path a hive holds (Windows allows 512 levels as well).
inline constexpr int kMaxKeyDepth = 512;

struct Value {
    QString name;
    uint32_t type = 0;
    QByteArray data;
};

struct Node {
    Node() = default;
    Node(Node&&) = default;
    Node& operator=(Node&&) = default;
    // Takes a tree down without recursion.
    ~Node();

    QString name;
    std::vector<std::unique_ptr<Node>> children; // in creation order
    std::vector<Value> values;                   // in creation order

    Node* child(const QString& name) const;
    Node* descend(const QStringList& path) const;
    Node& ensureChild(const QString& name, bool* created = nullptr);
    bool removeChild(const QString& name);
    Value* value(const QString& name);
    const Value* value(const QString& name) const;
    // Sets a value; returns false when it was already exactly so.
    bool setValue(const QString& name, uint32_t type, const QByteArray& data);
    bool removeValue(const QString& name);
    // Children in Windows enumeration order (upper-cased names, ordinal).
    std::vector<const Node*> sortedChildren() const;
    std::unique_ptr<Node> clone() const;
};

// The keys of a key path: the names between backslashes, empty ones left out.
QStringList splitPath(const QString& path);
// Names compare without regard to case.
bool sameName(const QString& a, const QString& b);
// How many times this thread has compared two names so: reading a hive must
// not look a key or value up among its siblings, however many there are.
uint64_t nameComparisons();
// The order of subkey enumeration.
bool keyNameLess(const QString& a, const QString& b);

// Reads a hive file into root (which is cleared first).
void parse(const QByteArray& text, Node& root, QStringList* warnings = nullptr);
// Writes a hive; hiveName goes into the heading comment.
QByteArray serialize(const Node& root, const QString& hiveName);

// The pieces of the format, for tests and tools.
QString quote(const QString& text);
// lineUsed: the characters before the data on its line (for wrapping).
QString formatData(uint32_t type, const QByteArray& data, int lineUsed = 0);

} // namespace plat::regfile
