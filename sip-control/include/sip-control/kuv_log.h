// The trace facility. It records nothing: no line is written anywhere and no
// file is made, so no trace can ever carry a password.
#pragma once

class CKuvLog {
public:
    CKuvLog(const char* level, const char* label);
    CKuvLog(const CKuvLog&) = delete;
    CKuvLog& operator=(const CKuvLog&) = delete;
    virtual ~CKuvLog();

    void Trace(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void Trace();
};

// Trace scopes of levels I to III, made with a label at the start of an
// operation and destroyed at its end.
class CKuvLogI : public CKuvLog {
public:
    explicit CKuvLogI(const char* label);
    ~CKuvLogI() override;
};

class CKuvLogII : public CKuvLog {
public:
    explicit CKuvLogII(const char* label);
    ~CKuvLogII() override;
};

class CKuvLogIII : public CKuvLog {
public:
    explicit CKuvLogIII(const char* label);
    ~CKuvLogIII() override;
};
