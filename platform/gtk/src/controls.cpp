// Native controls: single-line edits (GtkEntry), multi-line edits (GtkTextView
// in a scroller), drop-down lists (GtkComboBoxText), trackbars (GtkScale),
// progress bars (GtkProgressBar) and tab strips (GtkNotebook whose pages stay
// empty: the framework places the page windows over it). The framework pushes
// the whole state; what the user changes goes back through afx/backend.h.
#include <algorithm>
#include <cmath>
#include <vector>

#include "afx/backend.h"
#include "afx/user.h"
#include "gtk_internal.h"

namespace kuvgtk::detail {
namespace {

// Builds the native widgets and keeps them in step with the framework in both directions.
// CreateControl makes the widget and connects its signals; UpdateControl then pushes a whole
// ControlState into it through the function for its kind, and the signal handlers report the
// user's changes to afx::backend. GTK emits the same signals for changes made by code, so
// UpdateControl holds an Updating guard and the handlers return while the count is above zero. The
// last pushed state stays in the window record, where the next push is compared with it. ApplyFont
// and UpdateTabs share the window's font provider.
struct Updating {
    explicit Updating(NativeWindow& w) : window(w) { ++window.updating; }
    ~Updating() { --window.updating; }
    NativeWindow& window;
};

// A byte offset into UTF-8 text as a character offset.
int CharOffset(const std::string& utf8, int bytes) {
    // Offsets outside the text are pulled to its ends before any pointer is formed. In "aéb",
    // which is 4 bytes long, byte 3 is character 2, and byte 9 becomes byte 4, character 3.
    bytes = std::clamp(bytes, 0, static_cast<int>(utf8.size()));
    return static_cast<int>(g_utf8_pointer_to_offset(utf8.data(), utf8.data() + bytes));
}

// The inverse of CharOffset, clamped in characters: in "aéb", character 2 starts at byte 3,
// because é takes two bytes.
int ByteOffset(const std::string& utf8, int chars) {
    const glong length = g_utf8_strlen(utf8.data(), static_cast<gssize>(utf8.size()));
    const glong offset = std::clamp<glong>(chars, 0, length);
    return static_cast<int>(g_utf8_offset_to_pointer(utf8.data(), offset) - utf8.data());
}

std::string TextOfView(GtkTextView* view) {
    GtkTextBuffer* buffer = gtk_text_view_get_buffer(view);
    GtkTextIter start;
    GtkTextIter end;
    gtk_text_buffer_get_bounds(buffer, &start, &end);
    // GTK returns a new string that the caller must free, so it is copied into result first.
    gchar* text = gtk_text_buffer_get_text(buffer, &start, &end, FALSE);
    std::string result = text != nullptr ? text : "";
    g_free(text);
    return result;
}

void OnEntryChanged(GtkEditable* editable, gpointer data) {
    NativeWindow* window = Lookup(HandleOf(data));
    if (window == nullptr || window->updating > 0) return;
    const std::string text = gtk_entry_get_text(GTK_ENTRY(editable));
    // The record is brought up to date before the framework is told, so a push made from inside
    // that call compares with the new text. The report comes last, and the record is not used
    // after it.
    window->state.text = text;
    afx::backend::EditChanged(window->hwnd, text);
}

void OnEntrySelection(GObject* object, GParamSpec*, gpointer data) {
    NativeWindow* window = Lookup(HandleOf(data));
    if (window == nullptr || window->updating > 0) return;
    gint start = 0;
    gint end = 0;
    // With nothing selected, both ends are the caret position, so the framework still learns where
    // the caret is.
    if (!gtk_editable_get_selection_bounds(GTK_EDITABLE(object), &start, &end)) {
        start = end = gtk_editable_get_position(GTK_EDITABLE(object));
    }
    // GTK counts characters; the framework's positions count bytes of the text.
    const std::string text = gtk_entry_get_text(GTK_ENTRY(object));
    start = ByteOffset(text, start);
    end = ByteOffset(text, end);
    window->state.selStart = start;
    window->state.selEnd = end;
    afx::backend::EditSelection(window->hwnd, start, end);
}

void OnBufferChanged(GtkTextBuffer*, gpointer data) {
    NativeWindow* window = Lookup(HandleOf(data));
    if (window == nullptr || window->updating > 0 || window->textView == nullptr) return;
    const std::string text = TextOfView(GTK_TEXT_VIEW(window->textView));
    window->state.text = text;
    afx::backend::EditChanged(window->hwnd, text);
}

void OnComboChanged(GtkComboBox* combo, gpointer data) {
    NativeWindow* window = Lookup(HandleOf(data));
    if (window == nullptr || window->updating > 0) return;
    // The index is -1 when no item is active, and is passed on as such.
    const int index = gtk_combo_box_get_active(combo);
    window->state.selection = index;
    afx::backend::ComboSelected(window->hwnd, index);
}

void OnScaleChanged(GtkRange* range, gpointer data) {
    NativeWindow* window = Lookup(HandleOf(data));
    if (window == nullptr || window->updating > 0) return;
    // The scale works in doubles; rounding gives the nearest whole position, where a plain cast
    // would turn 6.9 into 6.
    const int position = static_cast<int>(std::lround(gtk_range_get_value(range)));
    window->state.position = position;
    afx::backend::TrackbarMoved(window->hwnd, position);
}

void OnSwitchPage(GtkNotebook*, GtkWidget*, guint page, gpointer data) {
    NativeWindow* window = Lookup(HandleOf(data));
    if (window == nullptr || window->updating > 0) return;
    // The framework may refuse; it then pushes its selection back.
    afx::backend::TabClicked(window->hwnd, static_cast<int>(page));
}

void UpdateEdit(NativeWindow& window, const afx::ControlState& state) {
    const std::string text = ToUtf8(state.text);
    if (window.textView != nullptr) {
        GtkTextView* view = GTK_TEXT_VIEW(window.textView);
        gtk_text_view_set_editable(view, !state.readOnly);
        gtk_text_view_set_cursor_visible(view, !state.readOnly);
        GtkTextBuffer* buffer = gtk_text_view_get_buffer(view);
        // Setting the text again would move the caret and drop the selection while the user types,
        // so equal text is left alone.
        if (TextOfView(view) != text) {
            gtk_text_buffer_set_text(buffer, text.data(), static_cast<gint>(text.size()));
        }
        // window.state still holds the previous push or the user's last change here, since
        // UpdateControl overwrites it only after this returns. The selection is set after the text
        // because its offsets refer to the new text.
        if (!window.hasState || window.state.selStart != state.selStart ||
            window.state.selEnd != state.selEnd) {
            GtkTextIter start;
            GtkTextIter end;
            gtk_text_buffer_get_iter_at_offset(buffer, &start, CharOffset(text, state.selStart));
            gtk_text_buffer_get_iter_at_offset(buffer, &end, CharOffset(text, state.selEnd));
            // The first iterator is where the caret goes, so passing end first puts the caret at
            // the end of the selection.
            gtk_text_buffer_select_range(buffer, &end, &start);
        }
        return;
    }
    GtkEntry* entry = GTK_ENTRY(window.control);
    gtk_editable_set_editable(GTK_EDITABLE(entry), !state.readOnly);
    gtk_entry_set_visibility(entry, !state.password);
    // As with the text view, equal text is not set again, which keeps the caret in place.
    if (text != gtk_entry_get_text(entry)) gtk_entry_set_text(entry, text.c_str());
    if (!window.hasState || window.state.selStart != state.selStart ||
        window.state.selEnd != state.selEnd) {
        gtk_editable_select_region(GTK_EDITABLE(entry), CharOffset(text, state.selStart),
                                   CharOffset(text, state.selEnd));
    }
}

void UpdateCombo(NativeWindow& window, const afx::ControlState& state) {
    GtkComboBoxText* combo = GTK_COMBO_BOX_TEXT(window.control);
    // Refilling clears the active item, so it is done only for a changed list; the selection step
    // below then sets the item again.
    if (!window.hasState || window.state.items != state.items) {
        gtk_combo_box_text_remove_all(combo);
        for (const std::string& item : state.items) {
            gtk_combo_box_text_append_text(combo, ToUtf8(item).c_str());
        }
    }
    const int count = static_cast<int>(state.items.size());
    // GTK takes -1 as no active item. With 3 items, the selections 0 to 2 pass and 3 becomes -1.
    const int selection = state.selection >= 0 && state.selection < count ? state.selection : -1;
    if (gtk_combo_box_get_active(GTK_COMBO_BOX(combo)) != selection) {
        gtk_combo_box_set_active(GTK_COMBO_BOX(combo), selection);
    }
}

void UpdateScale(NativeWindow& window, const afx::ControlState& state) {
    GtkRange* range = GTK_RANGE(window.control);
    const double lo = state.rangeMin;
    // Keeps the range at least one step long: a minimum and maximum of 5 give 5 to 6.
    const double hi = std::max(state.rangeMax, state.rangeMin + 1);
    gtk_range_set_range(range, lo, hi);
    // A page step is a fifth of the range but never under one position: 0 to 100 gives 20, while 0
    // to 3 would give 0.6 and is raised to 1.
    gtk_range_set_increments(range, 1.0, std::max(1.0, (hi - lo) / 5.0));
    gtk_range_set_value(range, std::clamp(static_cast<double>(state.position), lo, hi));
}

void UpdateProgress(NativeWindow& window, const afx::ControlState& state) {
    const double span = static_cast<double>(state.rangeMax) - state.rangeMin;
    // An empty or inverted range shows an empty bar and avoids a division by zero. With a range of
    // 0 to 200, position 50 gives 0.25.
    const double fraction = span > 0 ? (state.position - state.rangeMin) / span : 0.0;
    gtk_progress_bar_set_fraction(GTK_PROGRESS_BAR(window.control), std::clamp(fraction, 0.0, 1.0));
}

void UpdateTabs(NativeWindow& window, const afx::ControlState& state) {
    GtkNotebook* notebook = GTK_NOTEBOOK(window.control);
    // Tabs are rebuilt only when their titles change. Removing and adding pages can emit
    // switch-page, which the guard in UpdateControl keeps from being reported as a click.
    if (!window.hasState || window.state.items != state.items) {
        while (gtk_notebook_get_n_pages(notebook) > 0) gtk_notebook_remove_page(notebook, -1);
        for (const std::string& item : state.items) {
            GtkWidget* page = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
            GtkWidget* label = gtk_label_new(ToUtf8(item).c_str());
            // GtkNotebook does not switch to a page whose child is hidden, so even these empty
            // boxes have to be shown.
            gtk_widget_show(page);
            gtk_notebook_append_page(notebook, page, label);
        }
        // ApplyFont reached only the labels that existed when it ran, so the new ones need the
        // current font added here.
        if (window.fontCss != nullptr) {
            for (int i = 0; i < gtk_notebook_get_n_pages(notebook); ++i) {
                GtkWidget* label =
                    gtk_notebook_get_tab_label(notebook, gtk_notebook_get_nth_page(notebook, i));
                gtk_style_context_add_provider(gtk_widget_get_style_context(label),
                                               GTK_STYLE_PROVIDER(window.fontCss),
                                               GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
            }
        }
    }
    const int count = static_cast<int>(state.items.size());
    // An index out of range leaves the current tab as it is; GTK would take a negative one as the
    // last page.
    if (state.selection >= 0 && state.selection < count &&
        gtk_notebook_get_current_page(notebook) != state.selection) {
        gtk_notebook_set_current_page(notebook, state.selection);
    }
}

// Tabs as compact as the framework's strip (the pages start below it), and
// drop-down lists as low as a bar of the small window leaves them.
void CompactControls() {
    // The style sheet goes to the whole screen and so reaches every notebook and drop-down list of
    // the program; one installation is enough however many controls are made.
    static bool installed = false;
    if (installed) return;
    installed = true;
    GtkCssProvider* css = gtk_css_provider_new();
    gtk_css_provider_load_from_data(css,
                                    "notebook > header tab { padding: 2px 5px; min-height: 0; }"
                                    "notebook > header { padding: 0; }"
                                    "combobox button { padding: 0 4px; min-height: 0; }",
                                    -1, nullptr);
    gtk_style_context_add_provider_for_screen(gdk_screen_get_default(), GTK_STYLE_PROVIDER(css),
                                              GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    // The screen keeps its own reference, so the one from creation can be dropped.
    g_object_unref(css);
}

// A provider added to a style context affects that widget alone and is not passed to its children,
// so the tree is walked. The labels of notebook tabs are not among a container's children;
// ApplyFont adds them separately.
void AddFontProvider(GtkWidget* widget, GtkStyleProvider* provider) {
    gtk_style_context_add_provider(gtk_widget_get_style_context(widget), provider,
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    if (GTK_IS_CONTAINER(widget)) {
        GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
        for (GList* c = children; c != nullptr; c = c->next) {
            AddFontProvider(GTK_WIDGET(c->data), provider);
        }
        // Frees only the list; the widgets in it belong to their container.
        g_list_free(children);
    }
}

}  // namespace

// Returns the widget without storing it in window.control, but sets window.textView for a
// multi-line edit, which UpdateEdit later uses to tell the two kinds of edit apart. Signals carry
// the window handle and not the record's address, so each handler looks the record up again and
// does nothing when it is gone.
GtkWidget* CreateControl(NativeWindow& window, const afx::NativeWindowInit& init) {
    const HWND hwnd = window.hwnd;
    GtkWidget* control = nullptr;
    switch (init.kind) {
        case afx::NativeKind::Edit:
            if ((init.style & ES_MULTILINE) != 0) {
                control = gtk_scrolled_window_new(nullptr, nullptr);
                // Text wraps, so there is no sideways scrolling. Without WS_VSCROLL the external
                // policy hides the bar but still lets the content be taller than the control; the
                // never policy would make the control grow with its text.
                gtk_scrolled_window_set_policy(
                    GTK_SCROLLED_WINDOW(control), GTK_POLICY_NEVER,
                    (init.style & WS_VSCROLL) != 0 ? GTK_POLICY_AUTOMATIC : GTK_POLICY_EXTERNAL);
                gtk_scrolled_window_set_shadow_type(GTK_SCROLLED_WINDOW(control), GTK_SHADOW_IN);
                window.textView = gtk_text_view_new();
                gtk_text_view_set_wrap_mode(GTK_TEXT_VIEW(window.textView), GTK_WRAP_WORD_CHAR);
                gtk_container_add(GTK_CONTAINER(control), window.textView);
                gtk_widget_show(window.textView);
                g_signal_connect(gtk_text_view_get_buffer(GTK_TEXT_VIEW(window.textView)),
                                 "changed", G_CALLBACK(OnBufferChanged), HandleData(hwnd));
                // The buffer lives as long as the view; its handler is dropped with it.
            } else {
                control = gtk_entry_new();
                // An entry asks for a fairly wide default size; one character lets it become as
                // narrow as the framework wants.
                gtk_entry_set_width_chars(GTK_ENTRY(control), 1);
                gtk_entry_set_has_frame(GTK_ENTRY(control), TRUE);
                g_signal_connect(control, "changed", G_CALLBACK(OnEntryChanged), HandleData(hwnd));
                g_signal_connect(control, "notify::cursor-position", G_CALLBACK(OnEntrySelection),
                                 HandleData(hwnd));
                // The caret and the other end of the selection are separate properties, so both
                // are watched. A change that moves both can be reported twice.
                g_signal_connect(control, "notify::selection-bound", G_CALLBACK(OnEntrySelection),
                                 HandleData(hwnd));
            }
            break;
        case afx::NativeKind::ComboList:
            CompactControls();
            control = gtk_combo_box_text_new();
            g_signal_connect(control, "changed", G_CALLBACK(OnComboChanged), HandleData(hwnd));
            break;
        case afx::NativeKind::Trackbar:
            // The range of 0 to 100 only serves until UpdateScale sets the real one.
            control = gtk_scale_new_with_range(GTK_ORIENTATION_HORIZONTAL, 0, 100, 1);
            gtk_scale_set_draw_value(GTK_SCALE(control), FALSE);
            gtk_scale_set_digits(GTK_SCALE(control), 0);
            g_signal_connect(control, "value-changed", G_CALLBACK(OnScaleChanged),
                             HandleData(hwnd));
            break;
        case afx::NativeKind::Progress:
            control = gtk_progress_bar_new();
            // Keeps the bar at its own height, centred, when the control is given more room.
            gtk_widget_set_valign(control, GTK_ALIGN_CENTER);
            break;
        case afx::NativeKind::Tab:
            control = gtk_notebook_new();
            gtk_notebook_set_scrollable(GTK_NOTEBOOK(control), TRUE);
            CompactControls();
            // Connected to run after GTK's own handler, when the notebook already shows the new
            // page. Run earlier, a selection pushed back from TabClicked would find the old page
            // still current and change nothing.
            g_signal_connect_after(control, "switch-page", G_CALLBACK(OnSwitchPage),
                                   HandleData(hwnd));
            break;
        default:
            // Kinds without a case here get a plain drawing area, and UpdateControl changes
            // nothing in it.
            control = gtk_drawing_area_new();
            break;
    }
    return control;
}

void UpdateControl(NativeWindow& window, const afx::ControlState& state) {
    // Covers the whole push, whichever case is taken. It is a count and not a flag, so the end of
    // a nested push does not let the outer one's signals through.
    Updating guard(window);
    switch (window.kind) {
        case afx::NativeKind::Edit:
            UpdateEdit(window, state);
            break;
        case afx::NativeKind::ComboList:
            UpdateCombo(window, state);
            break;
        case afx::NativeKind::Trackbar:
            UpdateScale(window, state);
            break;
        case afx::NativeKind::Progress:
            UpdateProgress(window, state);
            break;
        case afx::NativeKind::Tab:
            UpdateTabs(window, state);
            break;
        default:
            break;
    }
    // Stored last, because the functions above compare the new state with the old one. Until
    // hasState is set, the first push applies items and selection without comparing.
    window.state = state;
    window.hasState = true;
}

// Replaces the control's font by swapping one style provider for another. The old one must come
// off every widget it was added to, or both would stay in force on them.
void ApplyFont(NativeWindow& window, const afx::FontDesc& font) {
    GtkCssProvider* css = gtk_css_provider_new();
    const std::string text = FontCss(font);
    gtk_css_provider_load_from_data(css, text.c_str(), -1, nullptr);
    if (window.fontCss != nullptr) {
        // Takes the previous font off every widget it was put on.
        std::vector<GtkWidget*> stack{window.control};
        // Visits the control and everything below it with an explicit stack. Removing a provider
        // from a widget that never had it does no harm, so widgets added since the last font need
        // no special care.
        while (!stack.empty()) {
            GtkWidget* w = stack.back();
            stack.pop_back();
            gtk_style_context_remove_provider(gtk_widget_get_style_context(w),
                                              GTK_STYLE_PROVIDER(window.fontCss));
            // Tab labels are not returned as children of the notebook, so they are pushed
            // separately.
            if (GTK_IS_NOTEBOOK(w)) {
                GtkNotebook* nb = GTK_NOTEBOOK(w);
                for (int i = 0; i < gtk_notebook_get_n_pages(nb); ++i) {
                    stack.push_back(
                        gtk_notebook_get_tab_label(nb, gtk_notebook_get_nth_page(nb, i)));
                }
            }
            if (GTK_IS_CONTAINER(w)) {
                GList* children = gtk_container_get_children(GTK_CONTAINER(w));
                for (GList* c = children; c != nullptr; c = c->next) {
                    stack.push_back(GTK_WIDGET(c->data));
                }
                g_list_free(children);
            }
        }
        // Gives up the record's own reference once the widgets have been gone through.
        g_object_unref(window.fontCss);
    }
    // The reference from creation passes to the record, which needs the provider for later tabs
    // and for its removal at the next font change.
    window.fontCss = css;
    AddFontProvider(window.control, GTK_STYLE_PROVIDER(css));
    if (GTK_IS_NOTEBOOK(window.control)) {
        GtkNotebook* nb = GTK_NOTEBOOK(window.control);
        for (int i = 0; i < gtk_notebook_get_n_pages(nb); ++i) {
            AddFontProvider(gtk_notebook_get_tab_label(nb, gtk_notebook_get_nth_page(nb, i)),
                            GTK_STYLE_PROVIDER(css));
        }
    }
}

}  // namespace kuvgtk::detail
