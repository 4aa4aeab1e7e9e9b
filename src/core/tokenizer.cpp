/*
 * Cuts a stream of 16-bit units into tokens at delimiter characters, and builds comma-separated
 * records from those tokens. To find where a token ends, the code reads one unit too many and
 * steps back, so the stream must be able to seek. NextLine calls ReadField until a field ends its
 * record or the stream ends; ReadField takes its tokens from NextToken and switches to a
 * quote-only delimiter set inside quotes.
 */
#include "core/tokenizer.h"

namespace {
constexpr char16_t kDefaultDelimiters[] = u"\n\r\t !\"#$%&'()*+,-./:;<=>?[\\]^`{|}~";
constexpr char16_t kCsvDelimiters[] = u"\n\r\",";
constexpr char16_t kQuoteOnly[] = u"\"";
constexpr char16_t kLF = u'\n';
constexpr char16_t kCR = u'\r';
constexpr char16_t kQuote = u'"';
constexpr int32_t kUnitBytes = 2;

bool IsIn(char16_t c, const std::u16string& set) { return set.find(c) != std::u16string::npos; }
}  // namespace

TTokenizer::TTokenizer() : delimiters_(kDefaultDelimiters) {}

bool TTokenizer::SetStream(TStream* stream) {
    source_ = stream;
    return true;
}

bool TTokenizer::AtEnd() { return !source_ || source_->AtEnd(); }

bool TTokenizer::ReadUnit(char16_t& c) {
    c = source_->ReadU16();
    return !source_->AtEnd();
}

void TTokenizer::StepBack() { source_->Seek(-kUnitBytes, kSeekCurrent); }

std::u16string& TTokenizer::NextToken(std::u16string& out, const std::u16string& delimiters) {
    token_.clear();
    // Set before reading, so the empty token at the stream's end counts as a delimiter token too;
    // only a run clears it.
    delimiter_token_ = true;
    if (AtEnd())
        return out = token_;
    char16_t c;
    if (!ReadUnit(c))
        return out = token_;
    token_.push_back(c);
    if (IsIn(c, delimiters))
        return out = token_;
    delimiter_token_ = false;
    while (ReadUnit(c)) {
        if (IsIn(c, delimiters)) {
            // Leaves the delimiter for the next call: "ab,c" gives "ab", then ",", then "c".
            StepBack();
            break;
        }
        token_.push_back(c);
    }
    return out = token_;
}

std::u16string& TTokenizer::NextWord(std::u16string& out, const std::u16string& delimiters) {
    // Nothing to read: the run is empty (only a delimiter brings the current token back).
    if (AtEnd())
        return out = std::u16string();
    uint32_t start = source_->Tell();
    std::u16string run;
    char16_t c;
    while (ReadUnit(c)) {
        if (IsIn(c, delimiters)) {
            source_->Seek(static_cast<int32_t>(start), kSeekBegin);
            return out = token_;
        }
        run.push_back(c);
    }
    return out = run;
}

TCsvTokenizer::TCsvTokenizer() { delimiters_ = kCsvDelimiters; }

std::u16string& TCsvTokenizer::ReadField(std::u16string& out) {
    out.clear();
    if (!source_)
        return out;
    // Cleared before the end test, so a field read at the end does not report a finished record,
    // and NextLine has to test AtEnd as well.
    end_of_record_ = false;
    if (source_->AtEnd())
        return out;
    const std::u16string quote_only(kQuoteOnly);
    std::u16string t;
    for (;;) {
        NextTokenMember(t);
        if (t.size() == 1 && t[0] == u',')
            return out;
        if (t.size() == 1 && (t[0] == kLF || t[0] == kCR)) {
            // CRLF, LFCR, CRCR and LFLF count as one line end. Step back only over a unit that
            // was read: stepping back after a read that found the end would read the line end
            // again for ever.
            char16_t next;
            if (ReadUnit(next)) {
                if (next != kLF && next != kCR) {
                    StepBack();
                } else if (char16_t probe; ReadUnit(probe)) {
                    StepBack();  // more follows; otherwise the stream now reports its end
                }
            }
            end_of_record_ = true;
            return out;
        }
        if (t.size() == 1 && t[0] == kQuote) {
            std::u16string part;
            // Only the quote is a delimiter here, so commas and line ends become part of the
            // field. The input "a,""b" with its outer quotes gives a,"b.
            while (!source_->AtEnd()) {
                NextToken(part, quote_only);
                if (!(part.size() == 1 && part[0] == kQuote)) {
                    out += part;
                    continue;
                }
                char16_t next;
                if (!ReadUnit(next))
                    break;
                if (next == kQuote) {
                    out.push_back(kQuote);  // a doubled quote stands for one
                    continue;
                }
                // The quote was the closing one. The unit after it goes back to the outer loop,
                // where a comma ends the field and other text is added to it.
                StepBack();
                break;
            }
        } else {
            out += t;
        }
        if (source_->AtEnd())
            return out;
    }
}

void TCsvTokenizer::NextLine(std::vector<std::u16string>& out) {
    out.clear();
    std::u16string field;
    while (source_) {
        // ReadField is called at least once, so a stream already at its end gives one empty field.
        ReadField(field);
        out.push_back(field);
        if (end_of_record_ || source_->AtEnd())
            break;
    }
}
