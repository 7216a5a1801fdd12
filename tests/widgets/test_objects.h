#pragma once

#include <QObject>
#include <QUrl>

#include <vector>

namespace vd::test {

// A control whose user-input property is an enumeration.
class AlignmentControl : public QObject {
    Q_OBJECT
    Q_PROPERTY(Side side READ side WRITE setSide USER true)
public:
    enum Side { LeftSide, RightSide };
    Q_ENUM(Side)
    using QObject::QObject;
    Side side() const { return side_; }
    void setSide(Side side) { side_ = side; }

private:
    Side side_ = LeftSide;
};

// A control whose user-input property is a set of flags.
class BorderControl : public QObject {
    Q_OBJECT
    Q_PROPERTY(Edges edges READ edges WRITE setEdges USER true)
public:
    enum Edge { Top = 1, Bottom = 2, Left = 4 };
    Q_DECLARE_FLAGS(Edges, Edge)
    Q_FLAG(Edges)
    using QObject::QObject;
    Edges edges() const { return edges_; }
    void setEdges(Edges edges) { edges_ = edges; }

private:
    Edges edges_;
};
Q_DECLARE_OPERATORS_FOR_FLAGS(BorderControl::Edges)

// Records the addresses the desktop was asked to open.
class UrlRecorder : public QObject {
    Q_OBJECT
public:
    std::vector<QUrl> urls;
public slots:
    void open(const QUrl& url) { urls.push_back(url); }
};

} // namespace vd::test
