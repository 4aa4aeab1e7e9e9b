// Tokenizers over UTF-16 text read from a stream: TTokenizer cuts it at delimiter
// characters, TCsvTokenizer reads comma-separated records with double-quote quoting
// (the script machine's flag table is such a file). Both read 16-bit units whatever
// the stream's encoding.
#pragma once
#include <string>
#include <vector>

#include "core/stream.h"

class TTokenizer {
public:
    TTokenizer();
    virtual ~TTokenizer() = default;

    virtual bool SetStream(TStream* stream);
    // True when there is no stream or the stream reports its end.
    virtual bool AtEnd();
    virtual bool IsDelimiterToken() { return delimiter_token_; }
    // A single delimiter, or a run of other units (the delimiter after it is read next).
    // A read that finds the end adds nothing, so the end gives an empty token.
    virtual std::u16string& NextToken(std::u16string& out, const std::u16string& delimiters);
    virtual std::u16string& NextTokenMember(std::u16string& out) { return NextToken(out, delimiters_); }
    // A run that the stream's end closes; when a delimiter closes it (or comes first), the
    // stream goes back and the result is the current token, the one NextToken built last.
    virtual std::u16string& NextWord(std::u16string& out, const std::u16string& delimiters);
    virtual std::u16string& NextWordMember(std::u16string& out) { return NextWord(out, delimiters_); }

    const std::u16string& GetDelimiters() const { return delimiters_; }
    void SetDelimiters(std::u16string delimiters) { delimiters_ = std::move(delimiters); }

protected:
    // One unit; false (and nothing) when the read found the end.
    bool ReadUnit(char16_t& c);
    void StepBack();

    TStream* source_ = nullptr;  // not owned
    bool delimiter_token_ = false;
    std::u16string token_;
    std::u16string delimiters_;
    std::u16string spare_;
};

class TCsvTokenizer : public TTokenizer {
public:
    TCsvTokenizer();

    // The fields of one record (out is emptied first); an empty line gives one empty field.
    virtual void NextLine(std::vector<std::u16string>& out);
    virtual std::u16string& ReadField(std::u16string& out);

    bool EndOfRecord() const { return end_of_record_; }

private:
    bool end_of_record_ = false;
};
