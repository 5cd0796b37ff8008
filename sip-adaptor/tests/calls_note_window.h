// A message-only window that keeps what each notification record carried, then releases
// the record's reference and deletes it, as the client's window does.
#pragma once

#include <string>
#include <vector>

#include "sip-control/kuv_sip_notify.h"
#include "win/window.h"

namespace calls_testing {

// What one notification record carried.
struct Note {
    int code = 0;
    // Stays 0 for codes without a case in Proc, such as KUV_CALLNOTIFY; the fixture's WaitFor
    // takes a wanted result of 0 as any result.
    int result = 0;
    void* control = nullptr;
    int kind = 0;
    void* other = nullptr;
    std::string text;
};

class NoteWindow {
public:
    NoteWindow() {
        // A window class name can be registered only once per process, so later instances reuse
        // it; after a failure the flag stays false and the next instance tries again.
        static bool registered = false;
        if (!registered) {
            WNDCLASS wc{};
            wc.lpfnWndProc = &NoteWindow::Proc;
            wc.lpszClassName = "CallsTestNoteWindow";
            registered = RegisterClass(&wc) != 0;
        }
        hwnd_ = CreateWindowEx(0, "CallsTestNoteWindow", "", 0, 0, 0, 0, 0, HWND_MESSAGE, 0,
                               nullptr, nullptr);
        // Proc is static and finds its instance through this slot. Messages sent during
        // CreateWindowEx arrive before it is set.
        SetWindowLongPtr(hwnd_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    }
    ~NoteWindow() {
        // Records still queued are owned by nobody else, so they are dispatched and deleted while
        // the window exists.
        Pump();
        DestroyWindow(hwnd_);
    }
    HWND Handle() const { return hwnd_; }
    // Takes every posted record; each is noted, its reference released and it is deleted.
    void Pump() {
        MSG msg;
        // The null handle takes messages for any window of the calling thread, so this must run on
        // the thread that created the window. It returns once the queue is empty.
        while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessage(&msg);
        }
    }
    std::vector<Note> Take() {
        Pump();
        std::vector<Note> out;
        // The swap empties notes_, so each note is handed out once.
        out.swap(notes_);
        return out;
    }

private:
    static LRESULT Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
        if (message != WM_NOTIFY) return DefWindowProc(hwnd, message, wParam, lParam);
        auto* self = reinterpret_cast<NoteWindow*>(GetWindowLongPtr(hwnd, GWLP_USERDATA));
        KUV_SipNotify* record = KUV_SipNotify::FromNotifyParam(lParam);
        if (record == nullptr) return 0;
        Note note;
        note.code = record->Code();
        note.control = record->pControl;
        switch (note.code) {
            case KUV_ANSWERNOTIFY:
                note.result = static_cast<KUV_AnserMsg*>(record)->result;
                break;
            case KUV_TRANSFERNOTIFY:
                note.result = static_cast<KUV_TransferMsg*>(record)->result;
                break;
            case KUV_CALLENDNOTIFY:
                note.result = static_cast<KUV_CallEndMsg*>(record)->result;
                break;
            case KUV_HOLDNOTIFY:
                note.result = static_cast<KUV_HoldMsg*>(record)->result;
                break;
            // The tests expect kind 2 after a plain resume, and kind 1 with the new call in other
            // when a transfer replaced the call.
            case KUV_UNHOLDNOTIFY: {
                auto* unhold = static_cast<KUV_UnholdMsg*>(record);
                note.result = unhold->result;
                note.kind = unhold->kind;
                note.other = unhold->pOtherCall;
                break;
            }
            case KUV_IMRECEIVENOTIFY:
                // Copied into the string, because the record is deleted below.
                note.text = static_cast<KUV_IMReceiveMsg*>(record)->pText;
                break;
            case KUV_IMSENDNOTIFY:
                note.result = static_cast<KUV_IMSendMsg*>(record)->result;
                break;
            case KUV_REGISTERNOTIFY:
                note.result = static_cast<KUV_RegisterMsg*>(record)->result;
                break;
            default:
                break;
        }
        // Without an instance the note is dropped, but the record is still released.
        if (self != nullptr) self->notes_.push_back(note);
        record->DeleteControl();
        delete record;
        return 0;
    }

    HWND hwnd_ = nullptr;
    std::vector<Note> notes_;
};

}  // namespace calls_testing
