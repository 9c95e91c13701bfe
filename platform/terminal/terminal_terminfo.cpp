#include "platform/terminal/terminal_terminfo.h"

#include <charconv>
#include <cstring>

#include "platform/terminal/terminfo_db.h"

namespace {

std::string string_capability(const TerminfoEntry& entry, std::string_view name) {
    std::optional<std::string_view> value = entry.string(name);
    return value ? terminfo_unpadded(*value) : "";
}

// The ECMA-48 SGR that colour `n` (0..15) takes as a foreground or background.
std::string ecma_color(int n, bool back) { return "\x1b[" + std::to_string(sgr_color_parameter(n, back)) + "m"; }

// Whether setaf and setab give the plain ECMA-48 forms for every colour drawn
// and the renditions are the ECMA-48 ones, so that one SGR can carry them all.
bool takes_ecma_sgr(const TerminalProfile& p, int colors) {
    if (colors < 8 || p.setaf.empty() || p.setab.empty()) return false;
    for (int n = 0; n < (colors >= 16 ? 16 : 8); ++n)
        if (terminfo_format(p.setaf, n) != ecma_color(n, false) ||
            terminfo_format(p.setab, n) != ecma_color(n, true))
            return false;
    struct Rendition {
        const std::string& value;
        const char* ecma;
        bool required;
    };
    const Rendition renditions[] = {
        {p.bold, "\x1b[1m", true}, {p.rev, "\x1b[7m", true}, {p.smul, "\x1b[4m", true},
        {p.dim, "\x1b[2m", false},
    };
    for (const Rendition& r : renditions)
        if (r.value.empty() ? r.required : r.value != r.ecma) return false;
    return true;
}

void append_decimal(std::string& out, int number) {
    char digits[16];
    out.append(digits, std::to_chars(digits, digits + sizeof digits, number).ptr);
}

// A capability in the plain ECMA-48 form that most entries use: ESC [, then
// %i (both parameters counted from 1) or not, %p1%d, ;%p2%d or not, and one
// final byte, as cup "\E[%i%p1%d;%p2%dH" or cuf "\E[%p1%dC". Such a text is
// formatted here, byte for byte as terminfo_expand would: the writer asks for
// several of these per cursor move, and this skips the general interpreter.
// False for any other text.
bool format_plain_ecma(std::string_view capability, int first, int second, std::string& out) {
    constexpr std::string_view INTRODUCER = "\x1b[";
    constexpr std::string_view FIRST = "%p1%d";
    constexpr std::string_view SECOND = ";%p2%d";
    if (!capability.starts_with(INTRODUCER)) return false;
    capability.remove_prefix(INTRODUCER.size());
    const bool from_one = capability.starts_with("%i");
    if (from_one) capability.remove_prefix(2);
    if (!capability.starts_with(FIRST)) return false;
    capability.remove_prefix(FIRST.size());
    const bool two = capability.starts_with(SECOND);
    if (two) capability.remove_prefix(SECOND.size());
    if (capability.size() != 1 || capability[0] < 0x40 || capability[0] > 0x7e) return false;
    out.assign(INTRODUCER);
    append_decimal(out, first + from_one);
    if (two) {
        out += ';';
        append_decimal(out, second + from_one);
    }
    out += capability[0];
    return true;
}

// Whether the terminal reports the mouse as xterm does (modes 1000, 1002 and
// 1006, which the writer asks for): so the entry says where it has kmous (the
// start of a report) or XM (the switch for reports). An entry with neither
// says nothing, as older entries of such terminals leave the mouse out: then
// the name decides, and xterm, tmux, screen and rxvt and every name made from
// them (xterm-vt52, screen2) report the mouse.
bool reports_mouse(const TerminfoEntry& entry, std::string_view term) {
    if (!string_capability(entry, "kmous").empty() || !string_capability(entry, "XM").empty()) return true;
    for (std::string_view family : {"xterm", "tmux", "screen", "rxvt"})
        if (term.starts_with(family)) return true;
    return false;
}

}  // namespace

std::string terminfo_load(const char* term, bool utf8, bool no_color, TerminalProfile& profile) {
    if (term == nullptr || *term == '\0') return "TERM is not set; it must name the terminal";
    if (std::strcmp(term, "dumb") == 0)
        return "TERM=dumb cannot show a full-screen dialog; a terminal such as xterm is needed";
    TerminfoEntry entry;
    // A generic (gn) or hard-copy (hc) entry cannot drive a screen: it counts as none.
    if (!terminfo_find(term, terminfo_places_from_environment(), entry) || entry.flag("gn") > 0 ||
        entry.flag("hc") > 0)
        return std::string("unknown terminal type TERM=") + term + " (no terminfo entry)";
    TerminalProfile p;
    struct Named {
        std::string TerminalProfile::*field;
        const char* name;
    };
    static const Named STRINGS[] = {
        {&TerminalProfile::cup, "cup"},     {&TerminalProfile::cr, "cr"},
        {&TerminalProfile::cub1, "cub1"},   {&TerminalProfile::cud1, "cud1"},
        {&TerminalProfile::cuf, "cuf"},     {&TerminalProfile::cub, "cub"},
        {&TerminalProfile::cud, "cud"},     {&TerminalProfile::cuu, "cuu"},
        {&TerminalProfile::hpa, "hpa"},     {&TerminalProfile::vpa, "vpa"},
        {&TerminalProfile::ech, "ech"},     {&TerminalProfile::clear, "clear"},
        {&TerminalProfile::el, "el"},       {&TerminalProfile::sgr0, "sgr0"},
        {&TerminalProfile::bold, "bold"},   {&TerminalProfile::dim, "dim"},
        {&TerminalProfile::rev, "rev"},     {&TerminalProfile::smul, "smul"},
        {&TerminalProfile::setaf, "setaf"}, {&TerminalProfile::setab, "setab"},
        {&TerminalProfile::op, "op"},       {&TerminalProfile::smacs, "smacs"},
        {&TerminalProfile::rmacs, "rmacs"}, {&TerminalProfile::enacs, "enacs"},
        {&TerminalProfile::acsc, "acsc"},   {&TerminalProfile::civis, "civis"},
        {&TerminalProfile::cnorm, "cnorm"}, {&TerminalProfile::cvvis, "cvvis"},
        {&TerminalProfile::bel, "bel"},     {&TerminalProfile::smcup, "smcup"},
        {&TerminalProfile::rmcup, "rmcup"}, {&TerminalProfile::csr, "csr"},
        {&TerminalProfile::rmir, "rmir"},   {&TerminalProfile::smam, "smam"},
        {&TerminalProfile::rmam, "rmam"},   {&TerminalProfile::rmkx, "rmkx"},
    };
    for (const Named& named : STRINGS) p.*named.field = string_capability(entry, named.name);
    if (p.cup.empty())
        return std::string("TERM=") + term + " cannot move the cursor, which a full-screen dialog needs";
    int colors = entry.number("colors");
    bool colored = colors >= 8 && !p.setaf.empty() && !p.setab.empty();
    p.colors = colored && !no_color ? colors : 0;
    p.ecma_sgr = takes_ecma_sgr(p, colored ? colors : 0);
    p.auto_margins = entry.flag("am") > 0;
    p.wrap_pending = entry.flag("xenl") > 0;
    p.erase_colored = entry.flag("bce") > 0;
    p.cursor_styles = !string_capability(entry, "Ss").empty();
    p.mouse_reports = reports_mouse(entry, term);
    p.utf8 = utf8;
    profile = p;
    return "";
}

std::string terminfo_format(std::string_view capability, int first, int second) {
    if (capability.empty()) return "";
    std::string text;
    if (format_plain_ecma(capability, first, second, text)) return text;
    return terminfo_unpadded(terminfo_expand(capability, first, second));
}

std::string terminfo_unpadded(std::string_view capability) {
    std::string out;
    for (size_t i = 0; i < capability.size(); ++i) {
        if (capability.substr(i, 2) == "$<") {
            size_t end = capability.find('>', i);
            if (end != std::string_view::npos) {
                i = end;
                continue;
            }
        }
        out += capability[i];
    }
    return out;
}
