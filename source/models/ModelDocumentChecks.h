#pragma once

#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>
#include <string>

/** What a model document must hold beyond well-formed JSON before any of it is loaded: an input
    size the processor runs, and weights that single precision can hold. Both failures raise
    nlohmann::json::out_of_range with id 406 (the library's "number out of range") and a message
    naming the field or the tensor. */
namespace vexo::models::document
{
    using json = nlohmann::json;

    /** The processor runs the single-input model, and the two-input model with the drive as its
        conditioning value; nothing runs a three-input model. */
    constexpr int smallestInputSize = 1;
    constexpr int largestInputSize = 2;

    /** The tensors read from "state_dict", with the prefix of their layer. */
    inline const char* const tensorNames[]{ "rec.weight_ih_l0", "rec.weight_hh_l0", "rec.bias_ih_l0", "rec.bias_hh_l0", "lin.weight", "lin.bias" };

    /** "/model_data/input_size" as a whole number the processor runs. */
    inline int inputSize (const json& document)
    {
        const auto& value = document.at (json::json_pointer ("/model_data/input_size"));

        if (value.is_number_integer())
        {
            const auto size = value.get<json::number_integer_t>();

            if (size >= smallestInputSize && size <= largestInputSize)
                return (int) size;
        }

        throw json::out_of_range::create (406, "model document: \"model_data/input_size\" is " + value.dump() + ", but only " + std::to_string (smallestInputSize) + " (audio) or " + std::to_string (largestInputSize) + " (audio and drive) can run",
            &value);
    }

    /** The rates a document may say it was trained at. */
    constexpr double lowestTrainedRate = 8000.0;
    constexpr double highestTrainedRate = 768000.0;

    /** "/model_data/sample_rate", the rate the model was trained at, or 0 when the document does
        not say. */
    inline double trainedRate (const json& document)
    {
        const auto pointer = json::json_pointer ("/model_data/sample_rate");

        if (! document.contains (pointer))
            return 0.0;

        const auto& value = document.at (pointer);

        if (value.is_number() && value.get<double>() >= lowestTrainedRate && value.get<double>() <= highestTrainedRate)
            return value.get<double>();

        throw json::out_of_range::create (406, "model document: \"model_data/sample_rate\" is " + value.dump() + ", but a model's rate is a number of hertz from " + std::to_string ((int) lowestTrainedRate) + " to " + std::to_string ((int) highestTrainedRate),
            &value);
    }

    namespace detail
    {
        inline void checkNumbers (const json& value, const std::string& tensor)
        {
            if (value.is_array())
            {
                for (const auto& element : value)
                    checkNumbers (element, tensor);
            }
            else if (value.is_number_float())
            {
                // A double beyond the float range would turn into an infinity (or worse) as a weight.
                if (! (std::abs (value.get<double>()) <= (double) std::numeric_limits<float>::max()))
                    throw json::out_of_range::create (406, "model document: tensor \"" + tensor + "\" holds " + value.dump() + ", which is not a finite single-precision number",
                        &value);
            }
        }
    } // namespace detail

    /** Every number of the six tensors (those present: a missing one is reported when it is read)
        is finite in single precision. Integers in JSON are exact within the float range up to far
        beyond any weight, so only floating-point numbers need a look. */
    inline void checkWeights (const json& stateDict)
    {
        if (! stateDict.is_object())
            return;

        for (const auto* name : tensorNames)
        {
            const auto it = stateDict.find (name);

            if (it != stateDict.end())
                detail::checkNumbers (*it, name);
        }
    }
} // namespace vexo::models::document
