// byte_values.cpp - evaluates byte values: literal items, lets, patches,
// raster commands and control texts.
#include "source_form.h"

#include "generators/framing.h"

#include <algorithm>

namespace qdbc {
namespace {

// Returns false every time, so a caller can report and give up in one statement. It needs
// lets.prog, which CollectLets sets; `file` is an index into that program's file list.
bool Fail(const LetTable &lets, uint32_t file, int line, int column, const std::string &message,
          std::vector<Diagnostic> &errors) {
    errors.push_back({lets.prog->files[file], line, message, column});
    return false;
}

// Refuses growing `out` by `more` bytes beyond the largest value.
bool Fits(const LetTable &lets, uint32_t file, int line, int column, size_t size, size_t more,
          std::vector<Diagnostic> &errors) {
    // Testing `more` by itself first keeps a huge count from wrapping the sum and slipping
    // through. A value may reach exactly kMaxValueBytes: that many bytes fit an empty `out`, but
    // not one already holding a byte.
    if (more <= kMaxValueBytes && size + more <= kMaxValueBytes) return true;
    return Fail(lets, file, line, column,
                "byte count " + std::to_string(size + more) + " exceeds " +
                    std::to_string(kMaxValueBytes) + ", the most a leaf holds",
                errors);
}

// Evaluates a let on first use and keeps the result for later references. States: 0 not evaluated,
// 1 being evaluated, 2 value stored, 3 failed. On success `out` points into the table entry, so
// callers copy from it and must not change it.
bool EvalLet(const std::string &name, uint32_t file, int line, int column, LetTable &lets,
             const std::vector<uint8_t> *&out, std::vector<Diagnostic> &errors) {
    auto it = lets.entries.find(name);
    if (it == lets.entries.end())
        return Fail(lets, file, line, column, "undefined let '" + name + "'", errors);
    LetEntry &e = it->second;
    e.used = true;
    if (e.state == 3) return false; // reported where it failed
    if (e.state == 1) {
        // Name every other let of the cycle, with where it was written.
        std::string through;
        // `evaluating` is the stack of open lets, outermost first, so the cycle starts at this
        // let's own position and those before it merely lead in. With a using b, b using c and c
        // using b, the stack is a, b, c and the message names only c after b. A let that names
        // itself directly gets no "through" part.
        auto at = std::find(lets.evaluating.begin(), lets.evaluating.end(), e.stmt);
        for (++at; at != lets.evaluating.end(); ++at)
            through += std::string(through.empty() ? " through " : ", ") + "let '" + (*at)->name +
                       "' (" + lets.prog->files[(*at)->file] + ":" + std::to_string((*at)->line) +
                       ")";
        return Fail(lets, file, line, column, "let '" + name + "' refers to itself" + through,
                    errors);
    }
    if (e.state == 0) {
        // Bounds the recursion through EvalBytes and EvalItem. The state stays 0 here, so a
        // reference from a shallower level can still evaluate this let.
        if (lets.depth >= kMaxNesting)
            return Fail(lets, file, line, column, "lets nested too deeply at '" + name + "'",
                        errors);
        // Must be set before the bytes are evaluated, or a reference back to this let would
        // recurse instead of being found as a cycle.
        e.state = 1;
        std::vector<uint8_t> bytes;
        ++lets.depth;
        lets.evaluating.push_back(e.stmt);
        bool ok = EvalBytes(e.stmt->bytes, e.stmt->file, lets, bytes, errors);
        lets.evaluating.pop_back();
        --lets.depth;
        // Each let counts once, when its value is first stored, however often it is used. If a
        // holds 10 bytes and b is a twice, the total is 30.
        if (ok && lets.totalBytes + bytes.size() > kMaxLetBytes) {
            ok = Fail(lets, e.stmt->file, e.stmt->line, 0,
                      "the lets expand to more than " + SizeLimitText(kMaxLetBytes) + " in all",
                      errors);
        }
        if (!ok) {
            e.state = 3;
            return false;
        }
        lets.totalBytes += bytes.size();
        e.bytes = std::move(bytes);
        e.state = 2;
    }
    out = &e.bytes;
    return true;
}

// Appends one item's bytes to `out`. After a failure `out` may hold part of a value, which is why
// EvalLet builds in a local vector and stores it only on success.
bool EvalItem(const ByteItem &item, uint32_t file, LetTable &lets, std::vector<uint8_t> &out,
              std::vector<Diagnostic> &errors) {
    switch (item.form) {
    case ByteForm::Raw:
        if (!Fits(lets, file, item.line, item.column, out.size(), item.raw.size(), errors))
            return false;
        out.insert(out.end(), item.raw.begin(), item.raw.end());
        return true;
    case ByteForm::Zeros:
        if (!Fits(lets, file, item.line, item.column, out.size(), item.count, errors)) return false;
        out.insert(out.end(), item.count, 0);
        return true;
    case ByteForm::Let: {
        const std::vector<uint8_t> *bytes = nullptr;
        if (!EvalLet(item.name, file, item.line, item.column, lets, bytes, errors)) return false;
        if (!Fits(lets, file, item.line, item.column, out.size(), bytes->size(), errors))
            return false;
        out.insert(out.end(), bytes->begin(), bytes->end());
        return true;
    }
    case ByteForm::Patch: {
        const std::vector<uint8_t> *bytes = nullptr;
        if (!EvalLet(item.name, file, item.line, item.column, lets, bytes, errors)) return false;
        if (!Fits(lets, file, item.line, item.column, out.size(), bytes->size(), errors))
            return false;
        // Patches go into a copy because the let's stored bytes serve its other references too.
        // They apply in order, so the last one at an offset wins; a 4-byte let takes offsets 0 to
        // 3, an empty one none.
        std::vector<uint8_t> patched = *bytes;
        for (const auto &[offset, byte] : item.patches) {
            if (offset < 0 || static_cast<size_t>(offset) >= patched.size()) {
                return Fail(lets, file, item.line, item.column,
                            "patch offset " + std::to_string(offset) + " beyond the " +
                                std::to_string(patched.size()) + " bytes of '" + item.name + "'",
                            errors);
            }
            patched[static_cast<size_t>(offset)] = static_cast<uint8_t>(byte & 0xFF);
        }
        out.insert(out.end(), patched.begin(), patched.end());
        return true;
    }
    case ByteForm::Esc: {
        // Built apart from `out` because the frame comes first and carries the parameters' length.
        std::vector<uint8_t> params;
        if (!EvalBytes(item.groups[0], file, lets, params, errors)) return false;
        // The length is cast to 16 bits below, where 65536 would become 0.
        if (params.size() > qdb::kMaxHalf)
            return Fail(lets, file, item.line, item.column,
                        "raster command parameters exceed 65535 bytes", errors);
        if (!Fits(lets, file, item.line, item.column, out.size(),
                  size_t{qdb::kRasterFrameSize} + params.size(), errors))
            return false;
        uint8_t frame[qdb::kRasterFrameSize];
        qdb::WriteRasterFrame(frame, static_cast<char>(item.letter),
                              static_cast<uint16_t>(params.size()));
        out.insert(out.end(), frame, frame + sizeof frame);
        out.insert(out.end(), params.begin(), params.end());
        return true;
    }
    case ByteForm::Control: {
        uint8_t header[qdb::kControlHeaderSize];
        qdb::WriteControlHeader(header, qdb::kControlStartParam);
        // The 1 taken off leaves out the string's terminating NUL.
        const size_t framing = sizeof header + sizeof qdb::kControlStart - 1;
        if (!Fits(lets, file, item.line, item.column, out.size(), framing, errors)) return false;
        out.insert(out.end(), header, header + sizeof header);
        out.insert(out.end(), qdb::kControlStart,
                   qdb::kControlStart + sizeof qdb::kControlStart - 1);
        // Lines are evaluated straight into `out`, so the size checks inside count everything
        // before them. Each line ends in a newline, the last included: A and BC give "A\nBC\n",
        // and an empty line gives just the newline.
        for (const ByteList &line : item.groups) {
            if (!EvalBytes(line, file, lets, out, errors)) return false;
            if (!Fits(lets, file, item.line, item.column, out.size(), 1, errors)) return false;
            out.push_back('\n');
        }
        if (!Fits(lets, file, item.line, item.column, out.size(), sizeof qdb::kControlEnd - 1,
                  errors))
            return false;
        out.insert(out.end(), qdb::kControlEnd, qdb::kControlEnd + sizeof qdb::kControlEnd - 1);
        return true;
    }
    }
    return false;
}

} // namespace

// Must run before any evaluation. It only records the statements, so a let may refer to one
// defined further down. The table keeps pointers into `prog`, which must outlive it unchanged.
bool CollectLets(const Program &prog, LetTable &lets, std::vector<Diagnostic> &errors) {
    lets.prog = &prog;
    bool ok = true;
    for (const LetStmt &l : prog.lets) {
        // An existing name is left untouched, so the first definition stays in force while the
        // loop goes on to report further duplicates.
        auto [it, fresh] = lets.entries.try_emplace(l.name);
        if (!fresh) {
            const LetStmt &first = *it->second.stmt;
            errors.push_back({prog.files[l.file], l.line,
                              "let '" + l.name + "' defined twice (first at " +
                                  prog.files[first.file] + ":" + std::to_string(first.line) + ")"});
            ok = false;
            continue;
        }
        it->second.stmt = &l;
    }
    return ok;
}

// Appends to what `out` already holds and stops at the first item that fails. An empty list
// succeeds and adds nothing.
bool EvalBytes(const ByteList &list, uint32_t file, LetTable &lets, std::vector<uint8_t> &out,
               std::vector<Diagnostic> &errors) {
    for (const ByteItem &item : list) {
        if (!EvalItem(item, file, lets, out, errors)) return false;
    }
    return true;
}

} // namespace qdbc
