// The tables of run-time errors in the README, the manual page and the page
// against the program's own table: the same numbers, each with its meaning;
// the page's words for when each comes are the README's.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "base/run_errors.h"

namespace tolve {
namespace {

using Numbers = std::pair<int, int>;  // first to last

std::vector<std::string> Lines(const std::string& path) {
    std::ifstream file(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(file, line);) {
        lines.push_back(line);
    }
    return lines;
}

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

std::string Trimmed(const std::string& text) {
    const size_t first = text.find_first_not_of(' ');
    const size_t last = text.find_last_not_of(' ');
    return first == std::string::npos ? "" : text.substr(first, last - first + 1);
}

// "2", "150–181" (an en dash, as the documents write a range), "150\(en181".
Numbers ParseNumbers(const std::string& text) {
    for (const char* dash : {"\xE2\x80\x93", "\\(en", "-"}) {
        const size_t at = text.find(dash);
        if (at != std::string::npos) {
            return {std::stoi(text.substr(0, at)), std::stoi(text.substr(at + std::string(dash).size()))};
        }
    }
    const int number = std::stoi(text);
    return {number, number};
}

// What the program can end with, by its own table.
std::map<Numbers, std::string> ProgramErrors() {
    std::map<Numbers, std::string> errors;
    for (const RunErrorKind& kind : RunErrorKinds) {
        if (kind.endsARun) {
            errors[{kind.first, kind.last}] = kind.meaning;
        }
    }
    return errors;
}

// The README's table "| number | meaning | when |": numbers and meanings,
// or with `column` 2, numbers and the when column, as plain text.
std::map<Numbers, std::string> ReadmeErrors(size_t column = 1) {
    std::map<Numbers, std::string> errors;
    bool inTable = false;
    for (const std::string& line : Lines(TOLVE_SOURCE_DIR "/README.md")) {
        if (line.rfind("| number | meaning |", 0) == 0) {
            inTable = true;
            continue;
        }
        if (!inTable || line.rfind("|---", 0) == 0) {
            continue;
        }
        if (line.empty() || line[0] != '|') {
            break;
        }
        std::vector<std::string> cells;
        std::stringstream row(line.substr(1));
        for (std::string cell; std::getline(row, cell, '|');) {
            cells.push_back(Trimmed(cell));
        }
        std::string text = cells.at(column);
        text.erase(std::remove(text.begin(), text.end(), '`'), text.end());
        errors[ParseNumbers(cells.at(0))] = text;
    }
    return errors;
}

// The manual page's list under EXIT STATUS: ".TP", ".B 2" (or ".BR 150
// \(en 181"), then the text up to the next paragraph macro.
std::map<Numbers, std::string> ManualPageErrors() {
    std::map<Numbers, std::string> errors;
    const std::vector<std::string> lines = Lines(TOLVE_SOURCE_DIR "/doc/tolve.1");
    bool inSection = false;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].rfind(".SH", 0) == 0) {
            inSection = lines[i] == ".SH \"EXIT STATUS\"";
            continue;
        }
        if (!inSection || lines[i].rfind(".TP", 0) != 0 || i + 1 >= lines.size()) {
            continue;
        }
        std::string tag = lines[i + 1];
        if (tag.rfind(".B ", 0) != 0 && tag.rfind(".BR ", 0) != 0) {
            continue;
        }
        tag = tag.substr(tag.find(' ') + 1);
        tag.erase(std::remove(tag.begin(), tag.end(), ' '), tag.end());
        std::string text;
        for (size_t j = i + 2; j < lines.size() && lines[j].rfind(".TP", 0) != 0 && lines[j].rfind(".PP", 0) != 0;
             ++j) {
            std::string words = lines[j];
            if (words.rfind(".", 0) == 0) {
                words = words.substr(words.find(' ') + 1);
            }
            // "\-" is a minus sign in the manual page's source.
            for (size_t at = 0; at < words.size(); ++at) {
                if (words.compare(at, 2, "\\-") != 0) {
                    text += words[at];
                }
            }
            text += " ";
        }
        errors[ParseNumbers(tag)] = Trimmed(text);
    }
    return errors;
}

// The page's table, web/src/error-meanings.js: one line for each kind,
// "{ first: 2, last: 2, meaning: '...', when: '...' },", where \' is a quote.
std::map<Numbers, std::pair<std::string, std::string>> PageErrors() {
    std::map<Numbers, std::pair<std::string, std::string>> errors;
    const auto quoted = [](const std::string& line, const std::string& key) {
        const size_t at = line.find(key + ": '");
        std::string text;
        for (size_t i = at == std::string::npos ? line.size() : at + key.size() + 3; i < line.size(); ++i) {
            if (line[i] == '\\' && i + 1 < line.size()) {
                text += line[++i];
            } else if (line[i] == '\'') {
                break;
            } else {
                text += line[i];
            }
        }
        return text;
    };
    for (const std::string& line : Lines(TOLVE_SOURCE_DIR "/web/src/error-meanings.js")) {
        const size_t first = line.find("{ first: ");
        const size_t last = line.find(", last: ");
        if (first == std::string::npos || last == std::string::npos) {
            continue;
        }
        const Numbers numbers{std::stoi(line.substr(first + 9)), std::stoi(line.substr(last + 8))};
        errors[numbers] = {quoted(line, "meaning"), quoted(line, "when")};
    }
    return errors;
}

void ExpectSameErrors(const std::map<Numbers, std::string>& documented, const char* document) {
    const std::map<Numbers, std::string> program = ProgramErrors();
    for (const auto& [numbers, meaning] : program) {
        const auto found = documented.find(numbers);
        if (found == documented.end()) {
            ADD_FAILURE() << document << " leaves out " << numbers.first << " (" << meaning << ")";
            continue;
        }
        EXPECT_NE(Lower(found->second).find(meaning), std::string::npos)
            << document << ": " << numbers.first << " is \"" << found->second << "\", the program's meaning is \""
            << meaning << "\"";
    }
    for (const auto& [numbers, meaning] : documented) {
        EXPECT_EQ(program.count(numbers), 1u)
            << document << " lists " << numbers.first << " (" << meaning << "), which no run ends with";
    }
}

TEST(DocumentedErrors, TheReadmeListsEveryErrorARunCanEndWith) { ExpectSameErrors(ReadmeErrors(), "README.md"); }

TEST(DocumentedErrors, TheManualPageListsEveryErrorARunCanEndWith) {
    ExpectSameErrors(ManualPageErrors(), "doc/tolve.1");
}

TEST(DocumentedErrors, ThePageExplainsEveryErrorARunCanEndWithInTheReadmesWords) {
    const auto page = PageErrors();
    std::map<Numbers, std::string> meanings;
    for (const auto& [numbers, words] : page) {
        meanings[numbers] = words.first;
    }
    ExpectSameErrors(meanings, "web/src/error-meanings.js");
    const std::map<Numbers, std::string> readme = ReadmeErrors(2);
    for (const auto& [numbers, words] : page) {
        const auto found = readme.find(numbers);
        if (found != readme.end()) {
            EXPECT_EQ(words.second, found->second) << "web/src/error-meanings.js, " << numbers.first;
        }
    }
}

}  // namespace
}  // namespace tolve
