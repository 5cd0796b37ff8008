// The native controls: entries and text views, drop-down lists, scales,
// progress bars and tab strips, kept in step with the framework's model.
#include <algorithm>
#include <cmath>
#include <string>

#include "afx/backend.h"
#include "afx/user.h"
#include "native.h"

namespace gtkdesktop {
namespace {

HWND HwndOf(gpointer data) {
    return static_cast<HWND>(data);
}

bool Updating(HWND hwnd) {
    Native* native = FindNative(hwnd);
    return native == nullptr || native->updating > 0;
}

struct Guard {
    explicit Guard(Native& n) : native(n) { ++native.updating; }
    ~Guard() { --native.updating; }
    Native& native;
};

int CharOffset(const char* text, int bytes) {
    return static_cast<int>(g_utf8_pointer_to_offset(text, text + bytes));
}

void OnEntryChanged(GtkEditable* editable, gpointer data) {
    if (Updating(HwndOf(data))) return;
    afx::backend::EditChanged(HwndOf(data), gtk_entry_get_text(GTK_ENTRY(editable)));
}

void OnEntryCursor(GObject* object, GParamSpec*, gpointer data) {
    if (Updating(HwndOf(data))) return;
    int start = 0;
    int end = 0;
    if (!gtk_editable_get_selection_bounds(GTK_EDITABLE(object), &start, &end)) {
        start = end = gtk_editable_get_position(GTK_EDITABLE(object));
    }
    afx::backend::EditSelection(HwndOf(data), start, end);
}

std::string BufferText(GtkTextBuffer* buffer) {
    GtkTextIter start;
    GtkTextIter end;
    gtk_text_buffer_get_bounds(buffer, &start, &end);
    gchar* text = gtk_text_buffer_get_text(buffer, &start, &end, FALSE);
    std::string result = text != nullptr ? text : "";
    g_free(text);
    // The framework's multi-line texts end their lines with CR LF.
    std::string crlf;
    for (char c : result) {
        if (c == '\n') crlf += '\r';
        crlf += c;
    }
    return crlf;
}

void OnBufferChanged(GtkTextBuffer* buffer, gpointer data) {
    if (Updating(HwndOf(data))) return;
    afx::backend::EditChanged(HwndOf(data), BufferText(buffer));
}

void OnBufferMark(GtkTextBuffer* buffer, GtkTextIter*, GtkTextMark*, gpointer data) {
    if (Updating(HwndOf(data))) return;
    GtkTextIter start;
    GtkTextIter end;
    gtk_text_buffer_get_selection_bounds(buffer, &start, &end);
    // Offsets in the CR LF text: each line break before counts twice.
    auto offset = [&](const GtkTextIter& at) {
        return gtk_text_iter_get_offset(&at) + gtk_text_iter_get_line(&at);
    };
    afx::backend::EditSelection(HwndOf(data), offset(start), offset(end));
}

void OnComboChanged(GtkComboBox* combo, gpointer data) {
    if (Updating(HwndOf(data))) return;
    afx::backend::ComboSelected(HwndOf(data), gtk_combo_box_get_active(combo));
}

void OnScaleChanged(GtkRange* range, gpointer data) {
    if (Updating(HwndOf(data))) return;
    afx::backend::TrackbarMoved(HwndOf(data),
                                static_cast<int>(std::lround(gtk_range_get_value(range))));
}

struct TabClick {
    HWND hwnd;
    int index;
};

gboolean DeliverTabClick(gpointer data) {
    auto* click = static_cast<TabClick*>(data);
    afx::backend::TabClicked(click->hwnd, click->index);
    delete click;
    return G_SOURCE_REMOVE;
}

void OnSwitchPage(GtkNotebook*, GtkWidget*, guint index, gpointer data) {
    if (Updating(HwndOf(data))) return;
    // Outside the signal: the framework may refuse and switch the strip back.
    g_idle_add(&DeliverTabClick, new TabClick{HwndOf(data), static_cast<int>(index)});
}

gboolean OnFocusIn(GtkWidget*, GdkEvent*, gpointer data) {
    afx::backend::FocusChanged(HwndOf(data));
    return FALSE;
}

std::string Utf8Lines(const std::string& text) {
    std::string lf;
    for (char c : text) {
        if (c != '\r') lf += c;
    }
    return lf;
}

}  // namespace

GtkWidget* MakeControl(Native& native, const afx::NativeWindowInit& init) {
    HWND hwnd = native.hwnd;
    GtkWidget* outer = nullptr;
    switch (init.kind) {
        case afx::NativeKind::Edit:
            if ((init.style & ES_MULTILINE) != 0) {
                GtkWidget* view = gtk_text_view_new();
                gtk_text_view_set_wrap_mode(GTK_TEXT_VIEW(view), GTK_WRAP_WORD_CHAR);
                GtkTextBuffer* buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(view));
                g_signal_connect(buffer, "changed", G_CALLBACK(OnBufferChanged), hwnd);
                g_signal_connect(buffer, "mark-set", G_CALLBACK(OnBufferMark), hwnd);
                outer = gtk_scrolled_window_new(nullptr, nullptr);
                gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(outer), GTK_POLICY_NEVER,
                                               GTK_POLICY_AUTOMATIC);
                gtk_container_add(GTK_CONTAINER(outer), view);
                gtk_widget_show(view);
                native.control = view;
            } else {
                GtkWidget* entry = gtk_entry_new();
                gtk_entry_set_has_frame(GTK_ENTRY(entry), TRUE);
                gtk_entry_set_width_chars(GTK_ENTRY(entry), 1);
                g_signal_connect(entry, "changed", G_CALLBACK(OnEntryChanged), hwnd);
                g_signal_connect(entry, "notify::cursor-position", G_CALLBACK(OnEntryCursor), hwnd);
                g_signal_connect(entry, "notify::selection-bound", G_CALLBACK(OnEntryCursor), hwnd);
                outer = native.control = entry;
            }
            break;
        case afx::NativeKind::ComboList:
            outer = native.control = gtk_combo_box_text_new();
            g_signal_connect(outer, "changed", G_CALLBACK(OnComboChanged), hwnd);
            break;
        case afx::NativeKind::Trackbar:
            outer = native.control =
                gtk_scale_new_with_range(GTK_ORIENTATION_HORIZONTAL, 0, 100, 1);
            gtk_scale_set_draw_value(GTK_SCALE(outer), FALSE);
            g_signal_connect(outer, "value-changed", G_CALLBACK(OnScaleChanged), hwnd);
            break;
        case afx::NativeKind::Progress:
            outer = native.control = gtk_progress_bar_new();
            break;
        case afx::NativeKind::Tab: {
            // The strip is a notebook under the pages, which are windows of their own.
            outer = native.container = gtk_fixed_new();
            GtkWidget* notebook = gtk_notebook_new();
            gtk_notebook_set_scrollable(GTK_NOTEBOOK(notebook), TRUE);
            gtk_widget_set_size_request(
                notebook, std::max(1, static_cast<int>(init.rect.right - init.rect.left)),
                std::max(1, static_cast<int>(init.rect.bottom - init.rect.top)));
            gtk_fixed_put(GTK_FIXED(outer), notebook, 0, 0);
            gtk_widget_show(notebook);
            g_signal_connect(notebook, "switch-page", G_CALLBACK(OnSwitchPage), hwnd);
            native.control = notebook;
            break;
        }
        case afx::NativeKind::Browser:
            outer = gtk_fixed_new();  // the web view comes with BrowserAttach
            native.container = outer;
            break;
        default:
            outer = gtk_fixed_new();
            break;
    }
    if (native.control != nullptr) {
        g_signal_connect(native.control, "focus-in-event", G_CALLBACK(OnFocusIn), hwnd);
    }
    return outer;
}

void UpdateControl(HWND hwnd, const afx::ControlState& state) {
    Native* native = FindNative(hwnd);
    if (native == nullptr || native->control == nullptr) return;
    Guard guard(*native);
    switch (native->kind) {
        case afx::NativeKind::Edit:
            if (GTK_IS_ENTRY(native->control)) {
                GtkEntry* entry = GTK_ENTRY(native->control);
                if (state.text != gtk_entry_get_text(entry))
                    gtk_entry_set_text(entry, state.text.c_str());
                gtk_editable_set_editable(GTK_EDITABLE(entry), !state.readOnly);
                gtk_entry_set_visibility(entry, !state.password);
                const char* text = gtk_entry_get_text(entry);
                gtk_editable_select_region(GTK_EDITABLE(entry), CharOffset(text, state.selStart),
                                           CharOffset(text, state.selEnd));
            } else {
                GtkTextView* view = GTK_TEXT_VIEW(native->control);
                GtkTextBuffer* buffer = gtk_text_view_get_buffer(view);
                const std::string lf = Utf8Lines(state.text);
                if (BufferText(buffer) != state.text) {
                    gtk_text_buffer_set_text(buffer, lf.c_str(), static_cast<int>(lf.size()));
                }
                gtk_text_view_set_editable(view, !state.readOnly);
                gtk_text_view_set_cursor_visible(view, !state.readOnly);
                // CR LF offsets to buffer offsets.
                auto place = [&](int crlfOffset, GtkTextIter* iter) {
                    int chars = 0;
                    for (int i = 0; i < crlfOffset && i < static_cast<int>(state.text.size());
                         ++i) {
                        if (state.text[static_cast<std::size_t>(i)] != '\r') ++chars;
                    }
                    gtk_text_buffer_get_iter_at_offset(buffer, iter, chars);
                };
                GtkTextIter start;
                GtkTextIter end;
                place(state.selStart, &start);
                place(state.selEnd, &end);
                gtk_text_buffer_select_range(buffer, &start, &end);
            }
            break;
        case afx::NativeKind::ComboList: {
            GtkComboBoxText* combo = GTK_COMBO_BOX_TEXT(native->control);
            if (native->items != state.items) {
                gtk_combo_box_text_remove_all(combo);
                for (const std::string& item : state.items)
                    gtk_combo_box_text_append_text(combo, item.c_str());
                native->items = state.items;
            }
            gtk_combo_box_set_active(GTK_COMBO_BOX(combo), state.selection);
            break;
        }
        case afx::NativeKind::Trackbar: {
            GtkRange* range = GTK_RANGE(native->control);
            const double low = state.rangeMin;
            const double high =
                state.rangeMax > state.rangeMin ? state.rangeMax : state.rangeMin + 1;
            gtk_range_set_range(range, low, high);
            gtk_range_set_increments(range, 1, 1);
            gtk_range_set_value(range, state.position);
            break;
        }
        case afx::NativeKind::Progress: {
            const int span = state.rangeMax - state.rangeMin;
            const double fraction =
                span > 0 ? static_cast<double>(state.position - state.rangeMin) / span : 0.0;
            gtk_progress_bar_set_fraction(GTK_PROGRESS_BAR(native->control), fraction);
            break;
        }
        case afx::NativeKind::Tab: {
            GtkNotebook* notebook = GTK_NOTEBOOK(native->control);
            if (native->items != state.items) {
                while (gtk_notebook_get_n_pages(notebook) > 0)
                    gtk_notebook_remove_page(notebook, -1);
                for (const std::string& item : state.items) {
                    GtkWidget* page = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
                    gtk_widget_show(page);
                    gtk_notebook_append_page(notebook, page, gtk_label_new(item.c_str()));
                }
                native->items = state.items;
            }
            if (state.selection >= 0) gtk_notebook_set_current_page(notebook, state.selection);
            break;
        }
        default:
            break;
    }
}

void ApplyCssFont(Native& native, const afx::FontDesc& font) {
    GtkWidget* target = native.control != nullptr ? native.control : native.widget;
    if (target == nullptr) return;
    if (native.css == nullptr) {
        native.css = gtk_css_provider_new();
        gtk_style_context_add_provider(gtk_widget_get_style_context(target),
                                       GTK_STYLE_PROVIDER(native.css),
                                       GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    }
    gchar* css = g_strdup_printf("* { font-family: \"%s\"; font-size: %dpx; font-weight: %d; }",
                                 font.face.c_str(), font.pixelHeight, font.weight);
    gtk_css_provider_load_from_data(native.css, css, -1, nullptr);
    g_free(css);
}

void SetFont(HWND hwnd, const afx::FontDesc& font) {
    Native* native = FindNative(hwnd);
    if (native == nullptr || native->control == nullptr) return;
    ApplyCssFont(*native, font);
}

}  // namespace gtkdesktop
