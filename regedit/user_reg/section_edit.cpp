/*
 * The constructor splits the section into lines and picks out the edits whose names no line has.
 * write() then copies the lines into body_, applying edits as it goes, and only when something
 * changed does it renew the time and join a new header to the body. Lines are offsets into the
 * hive's text and new values are pointers into the caller's edits, so both must outlive the
 * object. One write uses up its state, so an object serves a single call.
 */
#include "regedit/user_reg/section_edit.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "regedit/user_reg/hive.h"

namespace regedit {

namespace {

struct Line {
    HiveLine line;
    RegValue value;  // for value lines
};

bool is_blank_line(std::string_view line) {
    return line.find_first_not_of(" \t\r\n") == std::string_view::npos;
}

class SectionEdit {
public:
    // Cutting the text at `end` stops the reader there, while offsets still count from the start
    // of the hive. read_lines() has to run first, as find_new_values() searches lines_.
    SectionEdit(std::string_view hive, size_t begin, size_t end, const std::vector<ValueEdit>& edits)
        : text_(hive.substr(0, end)), begin_(begin), edits_(edits), placed_(edits.size(), false) {
        read_lines();
        find_new_values();
    }

    bool write(bool touched, uint64_t now, std::string& out) {
        changed_ = touched || !new_values_.empty();
        write_body();
        if (!changed_) return false;
        stamp(now);
        // `out` is first touched here, after the early return for an unchanged section. The old
        // header is kept up to name_end_, and the rest of that line gives way to the new seconds.
        out.assign(text_.substr(begin_, name_end_ - begin_));
        out += hive_seconds(now);
        out += '\n';
        out += body_;
        return true;
    }

private:
    std::string_view text_of(const Line& l) const {
        return text_.substr(l.line.begin, l.line.end - l.line.begin);
    }

    void read_lines() {
        HiveReader reader(text_, begin_);
        HiveLine line;
        // The header is read first and not stored, as write() builds a new one.
        reader.next(line);
        name_end_ = reader.name_end();
        while (reader.next(line)) {
            lines_.push_back(Line{line, line.kind == HiveLineKind::Value ? reader.value() : RegValue{}});
        }
        // New values go after the last value, or after the lines that open the section.
        for (size_t i = 0; i < lines_.size(); ++i) {
            // Non-blank lines directly below the header or the last value extend the run; a blank
            // one ends it. For a time line, a value, a comment and a blank line, insert_after_
            // goes 1, 2, 3 and stays 3, so new values land above the blank line.
            bool opening = insert_after_ == i && !is_blank_line(text_of(lines_[i]));
            if (lines_[i].line.kind == HiveLineKind::Value || opening) insert_after_ = i + 1;
        }
    }

    int edit_for(std::u16string_view name) const {
        auto it = edit_by_name_.find(folded_name(name));
        return it == edit_by_name_.end() ? -1 : it->second;
    }

    void find_new_values() {
        std::unordered_set<std::u16string> present;
        for (const Line& l : lines_) {
            if (l.line.kind == HiveLineKind::Value) present.insert(folded_name(l.value.name));
        }
        for (size_t e = 0; e < edits_.size(); ++e) {
            std::u16string name = folded_name(edits_[e].value.name);
            edit_by_name_.emplace(name, static_cast<int>(e));
            if (!edits_[e].remove && !present.count(name)) new_values_.push_back(&edits_[e].value);
        }
        std::stable_sort(new_values_.begin(), new_values_.end(), [](const RegValue* a, const RegValue* b) {
            return compare_names(a->name, b->name) < 0;
        });
    }

    void write_value(const RegValue& value) {
        // The last line copied may lack a newline, and the value must not be joined to it.
        if (!body_.empty() && body_.back() != '\n') body_ += '\n';
        hive_write_value(value, body_);
    }

    // Writes the new values that sort before `name` (all that are left for null).
    void write_new_values_before(const std::u16string* name) {
        // next_new_ only moves forward, so nothing is written twice. With a and d present and b
        // and e new, b goes out before d, and e waits for the call after the last value.
        while (next_new_ < new_values_.size() &&
               (name == nullptr || compare_names(new_values_[next_new_]->name, *name) < 0)) {
            write_value(*new_values_[next_new_++]);
        }
    }

    void write_value_line(const Line& l) {
        write_new_values_before(&l.value.name);
        int e = edit_for(l.value.name);
        if (e < 0) {
            body_ += text_of(l);
            return;
        }
        if (edits_[e].remove || placed_[e]) {  // removed, or a later line of the same name
            changed_ = true;
            return;
        }
        placed_[e] = true;
        const RegValue& wanted = edits_[e].value;
        // An edit that asks for what is already there keeps the line byte for byte and does not
        // set changed_, so by itself it does not renew the time.
        if (l.value.type == wanted.type && l.value.data == wanted.data) {
            body_ += text_of(l);
            return;
        }
        RegValue value = wanted;
        value.name = l.value.name;  // the value keeps the name it has, as Wine keeps it
        write_value(value);
        changed_ = true;
    }

    void write_body() {
        if (insert_after_ == 0) write_new_values_before(nullptr);
        for (size_t i = 0; i < lines_.size(); ++i) {
            const Line& l = lines_[i];
            if (l.line.kind == HiveLineKind::Value) {
                write_value_line(l);
            } else {
                // The offset stays right until stamp() runs, because write_body() only appends to
                // body_.
                if (l.line.kind == HiveLineKind::Time && time_at_ < 0) time_at_ = static_cast<long>(body_.size());
                body_ += text_of(l);
            }
            if (i + 1 == insert_after_) write_new_values_before(nullptr);
        }
        write_new_values_before(nullptr);
    }

    // The "#time=" line takes the new time; a section without one gets one first.
    void stamp(uint64_t now) {
        std::string time;
        hive_write_time_line(now, time);
        if (time_at_ < 0) {
            body_.insert(0, time);
            return;
        }
        size_t at = static_cast<size_t>(time_at_);
        size_t end = body_.find('\n', at);
        // A time line that ends the body without a newline is replaced up to the body's end.
        end = end == std::string::npos ? body_.size() : end + 1;
        body_.replace(at, end - at, time);
    }

    std::string_view text_;
    size_t begin_;
    const std::vector<ValueEdit>& edits_;
    std::vector<bool> placed_;
    std::unordered_map<std::u16string, int> edit_by_name_;  // folded value name to edit
    size_t name_end_ = 0;
    std::vector<Line> lines_;
    size_t insert_after_ = 0;  // new values go after this many lines
    std::vector<const RegValue*> new_values_;
    size_t next_new_ = 0;
    std::string body_;
    long time_at_ = -1;
    bool changed_ = false;
};

}  // namespace

bool rewrite_section(std::string_view hive, size_t begin, size_t end,
                     const std::vector<ValueEdit>& edits, bool touched, uint64_t now,
                     std::string& out) {
    SectionEdit edit(hive, begin, end, edits);
    return edit.write(touched, now, out);
}

}  // namespace regedit
