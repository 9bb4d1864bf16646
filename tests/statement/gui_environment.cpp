// Statements draw text, which needs a QGuiApplication (offscreen in tests).
#include <QGuiApplication>
#include <gtest/gtest.h>
#include <memory>

namespace {

class GuiEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        // An application is made only if none exists yet, so one created elsewhere is kept and
        // never destroyed here.
        if (!QCoreApplication::instance())
            app_ = std::make_unique<QGuiApplication>(argc_, argv_);
    }
    void TearDown() override { app_.reset(); }

private:
    // argc_ and argv_ are members because QGuiApplication keeps references to them for as long as
    // it lives.
    int argc_ = 1;
    char name_[16] = "statement_tests";
    char* argv_[2] = {name_, nullptr};
    std::unique_ptr<QGuiApplication> app_;
};

[[maybe_unused]] const auto* const environment =
    ::testing::AddGlobalTestEnvironment(new GuiEnvironment);

} // namespace
