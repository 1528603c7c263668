#include "bv/flow/Action.h"

#include <algorithm>
#include <limits>

#include "bv/core/Error.h"
#include "bv/scene/Node.h"

namespace bv {

namespace {
uint64_t g_frame = 0;
}

uint64_t frameClock() { return g_frame; }
void advanceFrameClock() { ++g_frame; }

void Action::start(Node* target) {
    startFrame_ = g_frame;
    target_ = target;
    elapsed_ = 0;
    done_ = false;
}

void Action::settle(Placement&, bool) const {}

double Action::advance(double dt) {
    if (done_) return dt;
    elapsed_ += dt;
    if (elapsed_ + kTimeEpsilon >= duration_) {
        update(1.0);
        done_ = true;
        return std::max(0.0, elapsed_ - duration_);
    }
    update(duration_ > 0 ? elapsed_ / duration_ : 1.0);
    return 0;
}

namespace {

class DelayTime : public Action {
public:
    using Action::Action;
    double untilChange() const override { return std::max(0.0, duration_ - elapsed_); }
};

class CallFunc : public Action {
public:
    explicit CallFunc(std::function<void()> fn) : Action(0), fn_(std::move(fn)) {}
    double advance(double dt) override {
        if (done_) return dt;
        done_ = true;
        // A failing callback is reported; the sequence it belongs to goes on.
        guarded(fn_);
        return dt;
    }

private:
    std::function<void()> fn_;
};

class Sequence : public Action {
public:
    explicit Sequence(std::vector<std::shared_ptr<Action>> steps) : Action(total(steps)), steps_(std::move(steps)) {}
    void start(Node* target) override {
        Action::start(target);
        index_ = 0;
        if (!steps_.empty()) steps_[0]->start(target);
    }
    double advance(double dt) override {
        if (done_) return dt;
        double left = dt;
        // The node holds this action while advancing it, and stopping it
        // leaves its steps in place, so they outlive any callback.
        while (index_ < steps_.size()) {
            left = steps_[index_]->advance(left);
            if (!steps_[index_]->isDone()) return 0;
            if (done_) return left;  // stopped from inside a callback
            ++index_;
            if (index_ < steps_.size()) steps_[index_]->start(target_);
        }
        done_ = true;
        return left;
    }
    void settle(Placement& p, bool started) const override {
        if (done_) return;
        for (size_t i = started ? index_ : 0; i < steps_.size(); ++i) steps_[i]->settle(p, started && i == index_);
    }
    double untilChange() const override { return index_ < steps_.size() ? steps_[index_]->untilChange() : 0; }

private:
    static double total(const std::vector<std::shared_ptr<Action>>& s) {
        double d = 0;
        for (const auto& a : s) d += a->duration();
        return d;
    }
    std::vector<std::shared_ptr<Action>> steps_;
    size_t index_ = 0;
};

class Spawn : public Action {
public:
    explicit Spawn(std::vector<std::shared_ptr<Action>> actions)
        : Action(longest(actions)), actions_(std::move(actions)) {}
    void start(Node* target) override {
        Action::start(target);
        for (auto& a : actions_) a->start(target);
    }
    double advance(double dt) override {
        if (done_) return dt;
        bool all = true;
        for (auto& a : actions_) {
            if (a->isDone()) continue;
            a->advance(dt);
            if (done_) return 0;  // stopped from inside a callback
            if (!a->isDone()) all = false;
        }
        elapsed_ += dt;
        if (!all) return 0;
        done_ = true;
        return std::max(0.0, elapsed_ - duration_);
    }
    void settle(Placement& p, bool started) const override {
        if (done_) return;
        for (const auto& a : actions_)
            if (!started || !a->isDone()) a->settle(p, started);
    }
    double untilChange() const override {
        double soonest = std::numeric_limits<double>::infinity();
        for (const auto& a : actions_)
            if (!a->isDone()) soonest = std::min(soonest, a->untilChange());
        return soonest == std::numeric_limits<double>::infinity() ? 0 : soonest;
    }

private:
    static double longest(const std::vector<std::shared_ptr<Action>>& s) {
        double d = 0;
        for (const auto& a : s) d = std::max(d, a->duration());
        return d;
    }
    std::vector<std::shared_ptr<Action>> actions_;
};

class MoveBy : public Action {
public:
    MoveBy(double d, Vec2 delta) : Action(d), delta_(delta) {}
    void start(Node* target) override {
        Action::start(target);
        applied_ = {0, 0};
    }
    void settle(Placement& p, bool started) const override {
        if (started && done_) return;
        p.position = p.position + (started ? delta_ - applied_ : delta_);
    }

protected:
    // Relative: moves add up with other moves running at the same time.
    void update(double t) override {
        Vec2 want = delta_ * t;
        target_->setPosition(target_->getPosition() + (want - applied_));
        applied_ = want;
    }
    Vec2 delta_;
    Vec2 applied_;
};

class MoveTo : public MoveBy {
public:
    MoveTo(double d, Vec2 to) : MoveBy(d, {0, 0}), to_(to) {}
    void start(Node* target) override {
        MoveBy::start(target);
        delta_ = to_ - target->getPosition();
    }
    void settle(Placement& p, bool started) const override {
        if (started)
            MoveBy::settle(p, true);
        else
            p.position = to_;
    }

private:
    Vec2 to_;
};

class ScaleTo : public Action {
public:
    ScaleTo(double d, double to, bool relative) : Action(d), to_(to), relative_(relative) {}
    void start(Node* target) override {
        Action::start(target);
        fromX_ = target->getScaleX();
        fromY_ = target->getScaleY();
        endX_ = relative_ ? fromX_ * to_ : to_;
        endY_ = relative_ ? fromY_ * to_ : to_;
    }
    void settle(Placement& p, bool started) const override {
        if (started && done_) return;
        p.scaleX = started ? endX_ : relative_ ? p.scaleX * to_ : to_;
        p.scaleY = started ? endY_ : relative_ ? p.scaleY * to_ : to_;
    }

protected:
    void update(double t) override { target_->setScale(fromX_ + (endX_ - fromX_) * t, fromY_ + (endY_ - fromY_) * t); }

private:
    double to_;
    bool relative_;
    double fromX_ = 1, fromY_ = 1, endX_ = 1, endY_ = 1;
};

class FadeTo : public Action {
public:
    FadeTo(double d, double to) : Action(d), to_(to) {}
    void start(Node* target) override {
        Action::start(target);
        from_ = target->getOpacity();
    }

protected:
    void update(double t) override { target_->setOpacity(from_ + (to_ - from_) * t); }

private:
    double to_;
    double from_ = 255;
};

}  // namespace

std::shared_ptr<Action> delayTime(double seconds) { return std::make_shared<DelayTime>(seconds); }
std::shared_ptr<Action> callFunc(std::function<void()> fn) { return std::make_shared<CallFunc>(std::move(fn)); }
std::shared_ptr<Action> sequence(std::vector<std::shared_ptr<Action>> steps) {
    return std::make_shared<Sequence>(std::move(steps));
}
std::shared_ptr<Action> spawn(std::vector<std::shared_ptr<Action>> actions) {
    return std::make_shared<Spawn>(std::move(actions));
}
std::shared_ptr<Action> moveBy(double seconds, Vec2 delta) { return std::make_shared<MoveBy>(seconds, delta); }
std::shared_ptr<Action> moveTo(double seconds, Vec2 to) { return std::make_shared<MoveTo>(seconds, to); }
std::shared_ptr<Action> scaleTo(double seconds, double scale) {
    return std::make_shared<ScaleTo>(seconds, scale, false);
}
std::shared_ptr<Action> scaleBy(double seconds, double factor) {
    return std::make_shared<ScaleTo>(seconds, factor, true);
}
std::shared_ptr<Action> fadeIn(double seconds) { return std::make_shared<FadeTo>(seconds, 255); }
std::shared_ptr<Action> fadeOut(double seconds) { return std::make_shared<FadeTo>(seconds, 0); }
std::shared_ptr<Action> fadeTo(double seconds, double opacity) { return std::make_shared<FadeTo>(seconds, opacity); }

}  // namespace bv
