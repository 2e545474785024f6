#pragma once

#include <QIcon>
#include <QMainWindow>
#include <QMargins>
#include <QRect>
#include <optional>

class QMdiArea;
class QMdiSubWindow;

namespace adr {

class ChildScreen;

// The program's icon: the frame's, and every other window's through the application.
QIcon programIcon();

// The frame's caption: the title, " V", the major version, then the last two
// digits of the minor version and of the revision ("個人情報 V20000320").
QString versionCaption(const QString& title, int major, int minor, int revision);

// Whether windows on the platform named so can learn and set their position:
// not on Wayland, where the compositor places them and tells no client where.
bool platformKnowsWindowPosition(const QString& platformName);

// The frame window: the child screens open maximised inside its client area.
class AdrMain : public QMainWindow {
    Q_OBJECT
  public:
    AdrMain();
    ~AdrMain() override;

    // Caption, database check and stored geometry. False when it ended the program.
    bool load();
    QString baseCaption() const { return baseCaption_; }

    QMdiArea* mdiArea() const { return mdi_; }
    QMdiSubWindow* openChild(ChildScreen* screen);
    void closeChild(ChildScreen* screen);
    double clientWidthTwips() const;
    double clientHeightTwips() const;

    // The geometry that closing stores, the frame's outer edges included: the
    // normal one of a maximised or minimised frame.
    struct Twips {
        float left, top, width, height;
    };
    Twips storedGeometry() const;
    // Closing stores the position only where the platform knows it; tests take
    // another platform's rule with this.
    void usePositionRuleOf(const QString& platformName);

    void setVisible(bool visible) override;

  protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    void updateCaption();
    void hideCovered(QMdiSubWindow* top);
    void unload();
    // Places the frame's outer rectangle at `wantedFrame_`, with the frame's
    // margins as the platform knows them now.
    void placeFrame();

    std::optional<QRect> wantedFrame_;  // until placed with the margins of a shown frame
    QMargins placedWith_;
    bool placing_ = false;
    bool positionKnown_;

    QMdiArea* mdi_;
    QString baseCaption_;
};

}  // namespace adr
