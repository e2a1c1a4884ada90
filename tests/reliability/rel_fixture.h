// The fixture of the in-process reliability tests: the program's windows started with their
// files in a temporary folder, and what the tests ask of them.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app_fixture.h"
#include "rel_support.h"

namespace zorvik::rel {

class WindowsTest : public test::AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        // Where the save chooser records the files chosen.
        std::filesystem::create_directories(std::filesystem::path(g_get_home_dir()) /
                                            ".local/share");
    }

    void type(const std::string& text) { Form1->Memo1->SetText(text); }
    std::string editor() const { return Form1->Memo1->Text(); }
    std::vector<Row> rows() const { return stored_rows(db_path()); }

    // The error box messages shown since the last call.
    std::vector<std::string> new_messages() {
        auto all = errors.messages();
        std::vector<std::string> fresh(all.begin() + long(seen_), all.end());
        seen_ = all.size();
        return fresh;
    }

    // Opens the listing window by its button, lists the range and returns the text area's text;
    // `then` runs while the window is still open.
    std::string listing(const std::string& first, const std::string& last,
                        const std::function<void()>& then = {}) {
        std::string text;
        test::with_listing_window([&] {
            Form2->DateEdit1->SetText(first);
            Form2->DateEdit2->SetText(last);
            test::click(*Form2->MakeBtn);
            text = Form2->Memo1->Text();
            if (then) then();
        });
        return text;
    }

    void close_main_window() {
        Form1->Close();
        test::pump();
    }

private:
    std::size_t seen_ = 0;
};

} // namespace zorvik::rel
