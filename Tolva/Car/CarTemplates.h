#pragma once

#include "TolvaModel/Entities/EntityPointers.h"

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace Tolva::Car {

// The car screen's templates: plain objects the car screen window draws. They live on the GUI thread;
// every change announces itself through `changed`, so the window repaints what it shows.
using Completion = std::function<void()>;

class CarTemplate : public QObject {
    Q_OBJECT
public:
    explicit CarTemplate(QString title = {}) : title_(std::move(title)) { }
    const QString& title() const { return title_; }
    void setTitle(const QString& title);
    // A symbol or asset name the tab bar draws.
    const QString& tabImage() const { return tabImage_; }
    void setTabImage(const QString& name);
    const QVariantMap& userInfo() const { return userInfo_; }
    void setUserInfo(QVariantMap userInfo) { userInfo_ = std::move(userInfo); }

signals:
    void changed();

private:
    QString title_;
    QString tabImage_;
    QVariantMap userInfo_;
};

class CarRow : public QObject {
    Q_OBJECT
public:
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool enabled);

signals:
    void changed();

private:
    bool enabled_ = true;
};

enum class CarAccessory { none, disclosureIndicator };

class CarListItem : public CarRow {
    Q_OBJECT
public:
    using Handler = std::function<void(CarListItem& item, Completion completion)>;
    // Starts loading the row's artwork; answers how to cancel it.
    using ArtworkLoader = std::function<std::function<void()>(CarListItem& item)>;

    explicit CarListItem(std::optional<QString> text = {}, std::optional<QString> detail = {});
    ~CarListItem() override;

    const std::optional<QString>& text() const { return text_; }
    void setText(std::optional<QString> text);
    const std::optional<QString>& detailText() const { return detail_; }
    void setDetailText(std::optional<QString> detail);
    const QImage& image() const { return image_; }
    void setImage(const QImage& image);
    CarAccessory accessory() const { return accessory_; }
    void setAccessory(CarAccessory accessory);
    // A symbol drawn at the trailing edge ("play.fill").
    const QString& accessoryImage() const { return accessoryImage_; }
    void setAccessoryImage(const QString& name);
    bool isPlaying() const { return playing_; }
    void setPlaying(bool playing);
    // What the row stands for: the playing indicators find their rows by it.
    const MediaEntityPtr& entity() const { return entity_; }
    void setEntity(MediaEntityPtr entity) { entity_ = std::move(entity); }

    void setHandler(Handler handler) { handler_ = std::move(handler); }
    bool hasHandler() const { return bool(handler_); }
    // The driver picked the row: its handler runs and calls its completion once.
    void select();
    bool isBusy() const { return busy_; }

    void setArtworkLoader(ArtworkLoader loader) { loader_ = std::move(loader); }
    // The row came into view (its artwork is asked once) or left it (a request in flight is cancelled).
    void setShown(bool shown);
    bool isArtworkPending() const { return bool(cancel_); }
    // The artwork arrived: what the loader's completion calls.
    void finishArtwork(const QImage& image);

private:
    std::optional<QString> text_;
    std::optional<QString> detail_;
    QImage image_;
    CarAccessory accessory_ = CarAccessory::none;
    QString accessoryImage_;
    bool playing_ = false;
    MediaEntityPtr entity_;
    Handler handler_;
    bool busy_ = false;
    ArtworkLoader loader_;
    std::function<void()> cancel_;
    bool artworkLoaded_ = false;
};

// A strip of covers under a title: the title opens a list, a cover its album.
class CarImageRowItem : public CarRow {
    Q_OBJECT
public:
    using Handler = std::function<void(CarImageRowItem& item, Completion completion)>;
    using ImageHandler = std::function<void(CarImageRowItem& item, int index, Completion completion)>;
    static constexpr int maximumImages = 8;

    CarImageRowItem(QString title, std::vector<QImage> images)
        : title_(std::move(title)), images_(std::move(images)) { }
    const QString& title() const { return title_; }
    const std::vector<QImage>& images() const { return images_; }
    // All covers in one step.
    void updateImages(std::vector<QImage> images);
    int imageUpdates() const { return imageUpdates_; }
    void setHandler(Handler handler) { handler_ = std::move(handler); }
    bool hasHandler() const { return bool(handler_); }
    void setImageHandler(ImageHandler handler) { imageHandler_ = std::move(handler); }
    bool hasImageHandler() const { return bool(imageHandler_); }
    void selectTitle();
    void selectImage(int index);

private:
    QString title_;
    std::vector<QImage> images_;
    int imageUpdates_ = 0;
    Handler handler_;
    ImageHandler imageHandler_;
};

// A group of rows. Rows are made when first asked for, so a long section costs nothing for the rows
// nobody looks at.
class CarListSection {
public:
    using RowMaker = std::function<std::shared_ptr<CarRow>(int index)>;

    explicit CarListSection(std::vector<std::shared_ptr<CarRow>> rows, QString header = {}, QString indexTitle = {});
    CarListSection(int count, RowMaker make, QString header = {}, QString indexTitle = {});

    const QString& header() const { return header_; }
    const QString& indexTitle() const { return indexTitle_; }
    int count() const { return int(rows_.size()); }
    CarRow* rowAt(int index);
    // Only the rows made so far (no row is made).
    CarRow* madeRowAt(int index) const;
    int madeCount() const;

private:
    QString header_;
    QString indexTitle_;
    RowMaker make_;
    std::vector<std::shared_ptr<CarRow>> rows_;
};

using CarListSectionPtr = std::shared_ptr<CarListSection>;

class CarListTemplate : public CarTemplate {
    Q_OBJECT
public:
    explicit CarListTemplate(QString title = {}, std::vector<CarListSectionPtr> sections = {});
    ~CarListTemplate() override;
    const std::vector<CarListSectionPtr>& sections() const { return sections_; }
    void updateSections(std::vector<CarListSectionPtr> sections);
    int totalRowCount() const;
    // The rows the window shows now; the others are told they are out of view.
    void setShownRows(const std::vector<CarRow*>& rows);

signals:
    void sectionsChanged();

private:
    std::vector<CarListSectionPtr> sections_;
    std::vector<QPointer<CarListItem>> shown_;
};

class CarTabBarTemplate : public CarTemplate {
    Q_OBJECT
public:
    static constexpr int maximumTabCount = 5;
    using SelectionHandler = std::function<void(CarTabBarTemplate& bar, const std::shared_ptr<CarTemplate>& selected)>;

    const std::vector<std::shared_ptr<CarTemplate>>& templates() const { return templates_; }
    void updateTemplates(std::vector<std::shared_ptr<CarTemplate>> templates);
    std::shared_ptr<CarTemplate> selectedTemplate() const;
    int selectedIndex() const { return selected_; }
    // The driver picks a tab; the delegate hears of it.
    void select(int index);
    void setSelectionHandler(SelectionHandler handler) { onSelect_ = std::move(handler); }

signals:
    void templatesChanged();
    void selectionChanged();

private:
    std::vector<std::shared_ptr<CarTemplate>> templates_;
    int selected_ = 0;
    SelectionHandler onSelect_;
};

class CarNowPlayingButton {
public:
    using Handler = std::function<void()>;
    CarNowPlayingButton(QString image, Handler handler) : image_(std::move(image)), handler_(std::move(handler)) { }
    const QString& image() const { return image_; }
    bool isSelected() const { return selected_; }
    void setSelected(bool selected) { selected_ = selected; }
    void tap() const
    {
        if (handler_)
            handler_();
    }

private:
    QString image_;
    bool selected_ = false;
    Handler handler_;
};

using CarNowPlayingButtonPtr = std::shared_ptr<CarNowPlayingButton>;

class CarNowPlayingTemplate : public CarTemplate {
    Q_OBJECT
public:
    CarNowPlayingTemplate() = default;
    const std::vector<CarNowPlayingButtonPtr>& buttons() const { return buttons_; }
    void updateButtons(std::vector<CarNowPlayingButtonPtr> buttons);
    bool isAlbumButtonEnabled() const { return albumButtonEnabled_; }
    void setAlbumButtonEnabled(bool enabled) { albumButtonEnabled_ = enabled; }
    void setAlbumButtonHandler(std::function<void()> handler) { albumHandler_ = std::move(handler); }
    void tapAlbumButton() const
    {
        if (albumButtonEnabled_ && albumHandler_)
            albumHandler_();
    }

private:
    std::vector<CarNowPlayingButtonPtr> buttons_;
    bool albumButtonEnabled_ = false;
    std::function<void()> albumHandler_;
};

// The car's navigation: a root template, the stack pushed over it, and at most one template presented
// over everything.
class CarInterfaceController : public QObject {
    Q_OBJECT
public:
    using AppearanceHandler = std::function<void(const std::shared_ptr<CarTemplate>&)>;

    std::shared_ptr<CarTemplate> rootTemplate() const { return stack_.empty() ? nullptr : stack_.front(); }
    std::shared_ptr<CarTemplate> topTemplate() const { return stack_.empty() ? nullptr : stack_.back(); }
    const std::vector<std::shared_ptr<CarTemplate>>& templates() const { return stack_; }
    std::shared_ptr<CarTemplate> presentedTemplate() const { return presented_; }

    void setRootTemplate(std::shared_ptr<CarTemplate> root);
    void pushTemplate(std::shared_ptr<CarTemplate> pushed);
    void popTemplate();
    void popToTemplate(const std::shared_ptr<CarTemplate>& target);
    void presentTemplate(std::shared_ptr<CarTemplate> presented);
    void dismissTemplate();

    // Told whenever a template comes on screen: the new top, or a tab picked in the root tab bar.
    void setAppearanceHandler(AppearanceHandler handler) { onAppear_ = std::move(handler); }
    // The list the driver sees now: the top template, or the root tab bar's selected tab.
    std::shared_ptr<CarTemplate> visibleTemplate() const;

signals:
    void stackChanged();

private:
    void appeared(const std::shared_ptr<CarTemplate>& shown);
    void hidden(const std::shared_ptr<CarTemplate>& gone);
    void watchRoot();

    std::vector<std::shared_ptr<CarTemplate>> stack_;
    std::shared_ptr<CarTemplate> presented_;
    AppearanceHandler onAppear_;
    QMetaObject::Connection rootSelection_;
};

} // namespace Tolva::Car
