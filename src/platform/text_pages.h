// A plain text laid out on pages: its lines wrapped at the page width in one font, laid out a
// paragraph at a time with one reused layout, in steps that end at a deadline, so that a text of
// many megabytes is paginated from the main loop without holding it up. Only where each page
// starts is kept; a page is drawn from its own lines only.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <gtk/gtk.h>

namespace zorvik {

class TextPages {
public:
    using Clock = std::chrono::steady_clock;

    // `keep_with_next`, when given, names the lines that must stand on the page of the line
    // after them.
    TextPages(std::string text, std::function<bool(std::string_view)> keep_with_next);

    // Starts laying out anew on pages of `width` × `height` (in the layout's units, Pango units
    // divided by PANGO_SCALE) with `layout`, which the pages keep using and must outlive them.
    void Begin(PangoLayout* layout, double width, double height);
    // Lays out paragraphs until all are done or `deadline` has passed; true once all are done.
    bool Paginate(Clock::time_point deadline);
    bool Done() const { return next_ >= text_.size() && started_; }
    // The pages laid out so far (all of them once Done); a text without lines has one, empty.
    int PageCount() const { return int(starts_.size()); }
    // Draws page `page` (from 0) with its top left corner at `x`, `y` of `cr`.
    void DrawPage(cairo_t* cr, int page, double x, double y);

    // Where a page starts: the paragraph's first byte in the text and the line within it.
    struct Position {
        std::size_t paragraph = 0;
        int line = 0;
        bool operator==(const Position&) const = default;
    };
    const std::vector<Position>& Starts() const { return starts_; }

private:
    // The paragraph starting at `start`: its text, and where the next one starts.
    std::string_view paragraph_at(std::size_t start, std::size_t& next) const;
    void set_paragraph(std::string_view paragraph);

    std::string text_;
    std::function<bool(std::string_view)> keep_with_next_;
    PangoLayout* layout_ = nullptr;
    int height_ = 0; // Pango units

    std::vector<Position> starts_;
    // The layout's progress: the next paragraph, the height used on the last page, and the
    // paragraph that must stay with the line after it, when it ends the last page.
    std::size_t next_ = 0;
    int used_ = 0;
    bool started_ = false;
    bool held_ = false;
    Position held_start_;
    int held_top_ = 0;
};

} // namespace zorvik
