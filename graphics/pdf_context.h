// A toolkit graphics context that draws into a one-page PDF file as vectors:
// paths, fills, strokes and clips stay paths, text is drawn as glyph
// outlines, images are embedded. The page's media box is (0, 0, width,
// height) in points; the page is finished when the context is destroyed.
#pragma once

#include <juce_graphics/juce_graphics.h>

#include <memory>
#include <string>

namespace qor::graphics {

class PDFCoreGraphicsContext final : public juce::LowLevelGraphicsContext {
public:
    // A failure to make the file is logged as an error; the context is then
    // not valid and draws nothing.
    PDFCoreGraphicsContext(const std::string &file, double width, double height);
    ~PDFCoreGraphicsContext() override;
    bool isValid() const;
    // Ends the page and completes the file; false when the file could not be
    // made or written whole (a full disk). The context draws nothing after.
    bool finish();

    bool isVectorDevice() const override { return true; }
    void setOrigin(juce::Point<int>) override;
    void addTransform(const juce::AffineTransform &) override;
    float getPhysicalPixelScaleFactor() override { return 1.0f; }
    bool clipToRectangle(const juce::Rectangle<int> &) override;
    bool clipToRectangleList(const juce::RectangleList<int> &) override;
    void excludeClipRectangle(const juce::Rectangle<int> &) override;
    void clipToPath(const juce::Path &, const juce::AffineTransform &) override;
    void clipToImageAlpha(const juce::Image &, const juce::AffineTransform &) override;
    bool clipRegionIntersects(const juce::Rectangle<int> &) override;
    juce::Rectangle<int> getClipBounds() const override;
    bool isClipEmpty() const override;
    void saveState() override;
    void restoreState() override;
    void beginTransparencyLayer(float opacity) override;
    void endTransparencyLayer() override;
    void setFill(const juce::FillType &) override;
    void setOpacity(float) override;
    void setInterpolationQuality(juce::Graphics::ResamplingQuality) override {}
    void fillRect(const juce::Rectangle<int> &, bool replaceExistingContents) override;
    void fillRect(const juce::Rectangle<float> &) override;
    void fillRectList(const juce::RectangleList<float> &) override;
    void fillPath(const juce::Path &, const juce::AffineTransform &) override;
    void drawImage(const juce::Image &, const juce::AffineTransform &) override;
    void drawLine(const juce::Line<float> &) override;
    void setFont(const juce::Font &) override;
    const juce::Font &getFont() override;
    void drawGlyph(int glyphNumber, const juce::AffineTransform &) override;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace qor::graphics
