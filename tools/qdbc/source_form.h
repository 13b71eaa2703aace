// source_form.h - tokens and the parsed form of the database sources, shared
// by the compiler's stages (not used outside tools/qdbc).
#ifndef QDBC_SOURCE_FORM_H
#define QDBC_SOURCE_FORM_H

#include "qdbc.h"

#include "drv/compound_keys.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace qdbc {

// ---- Tokens ----

enum class Tok : uint8_t {
    End,
    Number,    // number
    String,    // text (escapes resolved)
    HexString, // x"..." (bytes in text)
    Char,      // 'c' (number holds the byte)
    Ident,
    LBrace,
    RBrace,
    LBracket,
    RBracket,
    LParen,
    RParen,
    Comma,
    Colon,
    Equals,
    At,
    Amp,
    DotDot,
    Arrow,
    Semicolon,
};

struct Token {
    Tok kind = Tok::End;
    int line = 0;
    int column = 0; // from 1, in characters
    int64_t number = 0;
    std::string text;
};

// Splits a source into tokens; false with a diagnostic on a bad character.
[[nodiscard]] bool LexSource(const SourceText &source, std::vector<Token> &tokens,
                             std::vector<Diagnostic> &errors);

// ---- Byte values ----

struct ByteItem;
using ByteList = std::vector<ByteItem>;

enum class ByteForm : uint8_t {
    Raw,     // bytes known at once (numbers, texts, be16(), ...)
    Zeros,   // `count` zero bytes, made only when the value is built
    Let,     // the bytes of a let
    Patch,   // a let with some bytes replaced
    Esc,     // raster command around groups[0]
    Control, // control text, one line per group
};

struct ByteItem {
    ByteForm form = ByteForm::Raw;
    int line = 0;
    int column = 0;
    std::vector<uint8_t> raw;
    size_t count = 0; // Zeros
    std::string name;
    std::vector<std::pair<int64_t, int64_t>> patches; // offset, byte
    uint8_t letter = 0;
    std::vector<ByteList> groups;
};

// ---- Nodes ----

enum class Form : uint8_t { Sequence, If, When, Switch, Ref, Leaf };

struct Node;

struct Case {
    uint8_t kind = 0; // NODE_CASE_EQUAL, _STRING, _RANGE or _DEFAULT
    int line = 0;
    int column = 0;
    std::vector<int64_t> values;    // equal: one case node per value
    std::vector<std::string> texts; // string: one case node per text
    int64_t low = 0, high = 0;      // range
    std::vector<Node> target;       // exactly one
};

struct Node {
    Form form = Form::Sequence;
    uint32_t file = 0;
    int line = 0;
    int column = 0;
    uint8_t kind = 0;  // leaf kind, or switch kind
    uint32_t hi = 0;   // setting, string index, item, compared value
    uint32_t mask = 0; // masked switch
    std::vector<Node> children;
    std::vector<Case> cases;
    std::string name;    // Ref
    bool hasKey = false; // leaf: explicit key filter (else the statement's key)
    uint16_t key = 0;
    std::vector<int64_t> ints; // int leaves
    ByteList bytes;            // bytes leaf
    std::u16string text;       // wtext as UTF-16, without its NUL
    uint16_t subtype = 0;      // generated
    bool multiKey = false;     // a leaf written with several keys, one child per key
    std::string
        unreached; // `unreached "reason"` written before it: no context is meant to reach it
};

// Calls visit for each node directly below n: its children, then the target
// of each case.
template <typename Visit> void ForEachChild(const Node &n, Visit &&visit) {
    for (const Node &c : n.children)
        visit(c);
    for (const Case &c : n.cases)
        for (const Node &t : c.target)
            visit(t);
}

// ---- Statements ----

struct KeyStmt {
    uint32_t file = 0;
    int line = 0;
    int column = 0;
    std::vector<uint16_t> keys;
    std::string description;
    Node root;
};

struct NodeStmt {
    uint32_t file = 0;
    int line = 0;
    int column = 0;
    std::string name;
    Node node;
};

struct LetStmt {
    uint32_t file = 0;
    int line = 0;
    int column = 0;
    std::string name;
    ByteList bytes;
};

struct SequenceStmt {
    uint32_t file = 0;
    int line = 0;
    int column = 0;
    uint16_t key = 0;
    std::vector<Node> entries;
};

struct ItemMapStmt {
    uint32_t file = 0;
    int line = 0;
    int column = 0;
    uint16_t setting = 0;
    std::vector<std::pair<uint16_t, uint32_t>> items;
    std::vector<int> lines;
};

struct RecordsStmt {
    uint32_t file = 0;
    int line = 0;
    int column = 0;
    char table = 'A';
    std::vector<ByteList> records;
    std::vector<int> lines;
};

struct SelectorsStmt {
    uint32_t file = 0;
    int line = 0;
    int column = 0;
    std::vector<DB_MODE_SELECTOR> rows;
    std::vector<int> lines;
};

// ---- Schema ----

// `declare key KEY NAME KIND "description"`.
struct KeyDeclStmt {
    uint32_t file = 0;
    int line = 0;
    int column = 0;
    KeyDecl decl;
};

// `declare setting FAMILY INDEX NAME "description"`.
struct SettingDeclStmt {
    uint32_t file = 0;
    int line = 0;
    int column = 0;
    SettingDecl decl;
};

// `declare paper CODE "pwg_name" "description"`.
struct PaperDeclStmt {
    uint32_t file = 0;
    int line = 0;
    int column = 0;
    PaperDecl decl;
};

// `declare fact NAME [INDEX] "value" "reason"`.
struct FactDeclStmt {
    uint32_t file = 0;
    int line = 0;
    int column = 0;
    FactDecl decl;
};

struct Program {
    std::vector<std::string> files;
    std::vector<KeyDeclStmt> keyDecls;
    std::vector<SettingDeclStmt> settingDecls;
    std::vector<PaperDeclStmt> paperDecls;
    std::vector<FactDeclStmt> factDecls;
    std::vector<KeyStmt> keys;
    std::vector<NodeStmt> nodes;
    std::vector<LetStmt> lets;
    std::vector<SequenceStmt> sequences;
    std::vector<ItemMapStmt> itemMaps;
    std::vector<RecordsStmt> records;
    std::vector<SelectorsStmt> selectors;
};

// Parses one source into prog (appending); `file` is its index in prog.files.
[[nodiscard]] bool ParseSource(const SourceText &source, uint32_t file, Program &prog,
                               std::vector<Diagnostic> &errors);

// Reports the cases and `when` branches that can never be taken: repeated
// or covered cases, a second default, cases after a default, repeated
// `when` values.
void CheckCases(const Program &prog, std::vector<Diagnostic> &errors);
// Reports the cases and `when` branches that an outer test of the same
// setting or string rules out.
void CheckOuterTests(const Program &prog, std::vector<Diagnostic> &errors);
// Reports the leaves that an earlier leaf for the same key always answers
// first.
void CheckLeafOrder(const Program &prog, std::vector<Diagnostic> &errors);
// Reports the printer-data switches whose item has no value name: key
// 0x0008 gives no text for it.
void CheckPrinterDataNames(const Program &prog, std::vector<Diagnostic> &errors);

// Lays the program out into tables: nodes, pools, Drv tables, key notes.
// nodeLines receives the source line of every node (file, line) for later
// complaints about the finished image.
struct NodeOrigin {
    uint32_t file = 0;
    int line = 0;
    std::string subtree;   // the named subtree the node refers to, if any
    std::string unreached; // the reason of an `unreached` annotation, if any
};
[[nodiscard]] bool LayoutProgram(const Program &prog, CompiledImage &out,
                                 std::vector<NodeOrigin> &origins, std::vector<Diagnostic> &errors);

// The schema checks: every leaf reachable by a key that asks for its key
// filter; with a schema (any `declare`), every key declared and answered,
// every leaf of its key's kind, every setting read declared. Fills the
// schema of `out` with the declarations and what each key's tree reads.
// The declared paper names against libcups's PWG table (where the build
// found libcups): errors for a size that differs, notes where libcups names
// the size otherwise.
void CheckPaperNamesAgainstPwg(const Program &prog, std::vector<Diagnostic> &errors,
                               std::vector<Diagnostic> &notes);

[[nodiscard]] bool CheckProgramSchema(const Program &prog, CompiledImage &out,
                                      std::vector<Diagnostic> &errors);

// The lets of a program, evaluated on first use (with cycle detection).
struct LetEntry {
    const LetStmt *stmt = nullptr;
    int state = 0; // 0 not evaluated, 1 being evaluated, 2 done, 3 failed
    bool used = false;
    std::vector<uint8_t> bytes;
};
struct LetTable {
    const Program *prog = nullptr;
    int depth = 0;
    size_t totalBytes = 0; // of every evaluated let, bounded by kMaxLetBytes
    std::map<std::string, LetEntry> entries;
    std::vector<const LetStmt *> evaluating; // the lets being evaluated, outermost first
};
// Fills the table from prog.lets; false on a name defined twice.
[[nodiscard]] bool CollectLets(const Program &prog, LetTable &lets,
                               std::vector<Diagnostic> &errors);
// The largest byte value: what the 16-bit count of a leaf can hold. A value
// that would grow beyond it is refused before its bytes are made, so no
// source can make the compiler build more.
inline constexpr size_t kMaxValueBytes = qdb::kMaxHalf;
// The most bytes all lets together may expand to.
inline constexpr size_t kMaxLetBytes = size_t{16} << 20;

// Evaluates a byte value written in file `file`.
[[nodiscard]] bool EvalBytes(const ByteList &list, uint32_t file, LetTable &lets,
                             std::vector<uint8_t> &out, std::vector<Diagnostic> &errors);

// Key helpers shared by parser and layout: the library's key span and its
// fragment key.
using qdb::kFirstKey;
using qdb::kFragmentKey;
using qdb::kLastKey;

// Deepest nesting of nodes, byte values or lets that the compiler follows;
// deeper input is refused rather than risking the stack.
inline constexpr int kMaxNesting = 256;

std::string HexKey(uint32_t key); // "0x1007"
// Upper-case hexadecimal digits of v, at least `digits` of them ("1B").
std::string HexDigits(uint32_t v, int digits);

} // namespace qdbc

#endif // QDBC_SOURCE_FORM_H
