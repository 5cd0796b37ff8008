// Classes that the framework creates by name (document, frame and view of a
// document template): DECLARE_DYNCREATE / IMPLEMENT_DYNCREATE / RUNTIME_CLASS.
#pragma once

#include "afx/cmdtarget.h"

// Lets code create an object from a class descriptor alone. The DECLARE macros add a static
// descriptor to a class, the IMPLEMENT macros define it and, for DYNCREATE, a factory, and
// RUNTIME_CLASS yields its address.
struct CRuntimeClass {
    LPCSTR m_lpszClassName;
    CCmdTarget* (*m_pfnCreateObject)();
    const CRuntimeClass* m_pBaseClass;

    // A new object of the class (nullptr when it cannot be created by name).
    CCmdTarget* CreateObject() const {
        // The factory is null for classes set up with IMPLEMENT_DYNAMIC; otherwise the object
        // comes from new.
        return m_pfnCreateObject != nullptr ? m_pfnCreateObject() : nullptr;
    }
    BOOL IsDerivedFrom(const CRuntimeClass* pBaseClass) const {
        for (const CRuntimeClass* c = this; c != nullptr; c = c->m_pBaseClass) {
            // Descriptors match by address, not by name, so a class counts as derived from itself.
            if (c == pBaseClass) return TRUE;
        }
        return FALSE;
    }
};

// Token pasting needs an unqualified class name: CMyDoc gives the address of CMyDoc::classCMyDoc.
#define RUNTIME_CLASS(class_name) (const_cast<CRuntimeClass*>(&class_name::class##class_name))

#define DECLARE_DYNAMIC(class_name) \
public:                             \
    static const CRuntimeClass class##class_name;

#define DECLARE_DYNCREATE(class_name)             \
public:                                           \
    static const CRuntimeClass class##class_name; \
    static CCmdTarget* CreateObject();

#define IMPLEMENT_DYNAMIC(class_name, base_class_name) \
    const CRuntimeClass class_name::class##class_name = {#class_name, nullptr, nullptr};

// The class needs a constructor callable without arguments; it may be protected, since a member
// function calls it.
#define IMPLEMENT_DYNCREATE(class_name, base_class_name)                                         \
    CCmdTarget* class_name::CreateObject() {                                                     \
        return new class_name;                                                                   \
    }                                                                                            \
    const CRuntimeClass class_name::class##class_name = {#class_name, &class_name::CreateObject, \
                                                         nullptr};
