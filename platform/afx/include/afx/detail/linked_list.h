// The doubly linked list behind the framework's list classes and the
// association list behind its maps. A POSITION is the address of a node, so it
// stays valid until that node is removed: removing one element never moves the
// others, which keeps the framework's iteration idiom sound (step with GetNext,
// then remove the element just passed).
#pragma once

#include <stdexcept>
#include <utility>

#include "afx/afxdefs.h"

namespace afx::detail {

template <class T>
class LinkedList {
public:
    LinkedList() = default;
    LinkedList(const LinkedList&) = delete;
    LinkedList& operator=(const LinkedList&) = delete;
    ~LinkedList() { RemoveAll(); }

    INT_PTR GetCount() const { return count_; }
    INT_PTR GetSize() const { return count_; }
    BOOL IsEmpty() const { return count_ == 0; }

    // The head and tail of an empty list do not exist: std::out_of_range.
    T& GetHead() { return Checked(head_)->value; }
    const T& GetHead() const { return Checked(head_)->value; }
    T& GetTail() { return Checked(tail_)->value; }
    const T& GetTail() const { return Checked(tail_)->value; }
    T RemoveHead() { return Take(Checked(head_)); }
    T RemoveTail() { return Take(Checked(tail_)); }

    POSITION AddHead(T value) { return Link(new Node{nullptr, head_, std::move(value)}); }
    POSITION AddTail(T value) { return Link(new Node{tail_, nullptr, std::move(value)}); }
    void AddTail(const LinkedList* other) {
        for (Node* n = other->head_; n != nullptr; n = n->next) AddTail(n->value);
    }
    void AddHead(const LinkedList* other) {
        for (Node* n = other->tail_; n != nullptr; n = n->prev) AddHead(n->value);
    }
    void RemoveAll() {
        while (head_ != nullptr) {
            Node* next = head_->next;
            delete head_;
            head_ = next;
        }
        tail_ = nullptr;
        count_ = 0;
    }

    POSITION GetHeadPosition() const { return ToPosition(head_); }
    POSITION GetTailPosition() const { return ToPosition(tail_); }
    // The element at `position`, which moves on to the next (NULL after the tail).
    T& GetNext(POSITION& position) { return Step(position, true); }
    const T& GetNext(POSITION& position) const { return Step(position, true); }
    T& GetPrev(POSITION& position) { return Step(position, false); }
    const T& GetPrev(POSITION& position) const { return Step(position, false); }
    T& GetAt(POSITION position) { return Checked(FromPosition(position))->value; }
    const T& GetAt(POSITION position) const { return Checked(FromPosition(position))->value; }
    void SetAt(POSITION position, T value) {
        Checked(FromPosition(position))->value = std::move(value);
    }
    void RemoveAt(POSITION position) { Take(Checked(FromPosition(position))); }
    // A NULL position inserts at the head (before) or the tail (after).
    POSITION InsertBefore(POSITION position, T value) {
        Node* at = FromPosition(position);
        if (at == nullptr) return AddHead(std::move(value));
        return Link(new Node{at->prev, at, std::move(value)});
    }
    POSITION InsertAfter(POSITION position, T value) {
        Node* at = FromPosition(position);
        if (at == nullptr) return AddTail(std::move(value));
        return Link(new Node{at, at->next, std::move(value)});
    }
    // The first element equal to `value` after `startAfter` (from the head for
    // NULL); NULL when there is none.
    POSITION Find(const T& value, POSITION startAfter = nullptr) const {
        Node* n = startAfter == nullptr ? head_ : FromPosition(startAfter)->next;
        for (; n != nullptr; n = n->next)
            if (n->value == value) return ToPosition(n);
        return nullptr;
    }
    // The position of the element with that index from the head; NULL when out of range.
    POSITION FindIndex(INT_PTR index) const {
        if (index < 0 || index >= count_) return nullptr;
        Node* n = head_;
        while (index-- > 0) n = n->next;
        return ToPosition(n);
    }

private:
    struct Node {
        Node* prev;
        Node* next;
        T value;
    };

    static POSITION ToPosition(Node* node) { return reinterpret_cast<POSITION>(node); }
    static Node* FromPosition(POSITION position) { return reinterpret_cast<Node*>(position); }
    static Node* Checked(Node* node) {
        if (node == nullptr) throw std::out_of_range("no element at this position");
        return node;
    }

    // Links a node whose prev and next are set.
    POSITION Link(Node* node) {
        (node->prev != nullptr ? node->prev->next : head_) = node;
        (node->next != nullptr ? node->next->prev : tail_) = node;
        ++count_;
        return ToPosition(node);
    }
    T Take(Node* node) {
        (node->prev != nullptr ? node->prev->next : head_) = node->next;
        (node->next != nullptr ? node->next->prev : tail_) = node->prev;
        --count_;
        T value = std::move(node->value);
        delete node;
        return value;
    }
    T& Step(POSITION& position, bool forward) const {
        Node* node = Checked(FromPosition(position));
        position = ToPosition(forward ? node->next : node->prev);
        return node->value;
    }

    Node* head_ = nullptr;
    Node* tail_ = nullptr;
    INT_PTR count_ = 0;
};

}  // namespace afx::detail
