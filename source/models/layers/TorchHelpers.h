#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

/** Loading helpers that fill the layers from PyTorch tensors held in a parsed state dict, the role
    of RTNeural's `torch_helpers`. Kept apart from the layer maths: the layers only know the
    RTNeural weight layout, these helpers know PyTorch's.

    Errors. JSON problems surface as nlohmann/json's own exceptions, from the read of the tensor
    that has them (`at` on a missing key: out_of_range 403; a value of the wrong type:
    type_error 302 or 304). A tensor present as an array but with fewer elements than the layer
    needs is rejected with nlohmann::json::out_of_range (id 401, "array index out of range") and a
    message naming the tensor and the sizes; that check runs over all tensors of a layer before any
    weight of that layer is written, and no element past a tensor's end is ever read. Extra rows
    and columns are ignored. */
namespace vexo::nn::torch_helpers
{
    namespace detail
    {
        using json = nlohmann::json;

        [[noreturn]] inline void throwTooShort (const json& tensor, const std::string& key, const std::string& what)
        {
            throw json::out_of_range::create (401, "tensor \"" + key + "\" is too short for the model: " + what, &tensor);
        }

        /** If `key` is present as an array of arrays, checks it has `rows` rows of `cols` values
            (at least). Absent or mistyped tensors are left for the conversion to report. */
        inline void checkMatrixShape (const json& stateDict, const std::string& key, int rows, int cols)
        {
            const auto it = stateDict.find (key);
            if (it == stateDict.end() || ! it->is_array())
                return;

            if (it->size() < (size_t) rows)
                throwTooShort (*it, key, std::to_string (it->size()) + " rows, needs " + std::to_string (rows) + " rows of " + std::to_string (cols));

            for (size_t r = 0; r < (size_t) rows; ++r)
            {
                const auto& row = (*it)[r];
                if (row.is_array() && row.size() < (size_t) cols)
                    throwTooShort (*it, key, "row " + std::to_string (r) + " has " + std::to_string (row.size()) + " values, needs " + std::to_string (cols));
            }
        }

        /** If `key` is present as an array, checks it has `size` values (at least). */
        inline void checkVectorShape (const json& stateDict, const std::string& key, int size)
        {
            const auto it = stateDict.find (key);
            if (it != stateDict.end() && it->is_array() && it->size() < (size_t) size)
                throwTooShort (*it, key, std::to_string (it->size()) + " values, needs " + std::to_string (size));
        }

        template <typename T>
        std::vector<std::vector<T>> transpose (const std::vector<std::vector<T>>& m, int rows, int cols)
        {
            std::vector<std::vector<T>> result ((size_t) cols, std::vector<T> ((size_t) rows));
            for (size_t r = 0; r < (size_t) rows; ++r)
                for (size_t c = 0; c < (size_t) cols; ++c)
                    result[c][r] = m[r][c];
            return result;
        }
    } // namespace detail

    /** Fills an LSTM layer from PyTorch's `<prefix>weight_ih_l0` (4H x N), `<prefix>weight_hh_l0`
        (4H x H), `<prefix>bias_ih_l0` and `<prefix>bias_hh_l0` (4H each), in that order: the
        kernels are transposed into the layer's layout, the two biases added. */
    template <typename T, typename LSTMType>
    void loadLSTM (const nlohmann::json& stateDict, const std::string& prefix, LSTMType& lstm)
    {
        constexpr int numInputs = LSTMType::in_size;
        constexpr int numUnits = LSTMType::out_size;
        constexpr int numGateValues = 4 * numUnits;

        detail::checkMatrixShape (stateDict, prefix + "weight_ih_l0", numGateValues, numInputs);
        detail::checkMatrixShape (stateDict, prefix + "weight_hh_l0", numGateValues, numUnits);
        detail::checkVectorShape (stateDict, prefix + "bias_ih_l0", numGateValues);
        detail::checkVectorShape (stateDict, prefix + "bias_hh_l0", numGateValues);

        const auto weightsIH = stateDict.at (prefix + "weight_ih_l0").template get<std::vector<std::vector<T>>>();
        lstm.setWVals (detail::transpose (weightsIH, numGateValues, numInputs));

        const auto weightsHH = stateDict.at (prefix + "weight_hh_l0").template get<std::vector<std::vector<T>>>();
        lstm.setUVals (detail::transpose (weightsHH, numGateValues, numUnits));

        const auto biasIH = stateDict.at (prefix + "bias_ih_l0").template get<std::vector<T>>();
        const auto biasHH = stateDict.at (prefix + "bias_hh_l0").template get<std::vector<T>>();

        std::vector<T> bias ((size_t) numGateValues);
        for (size_t i = 0; i < bias.size(); ++i)
            bias[i] = biasIH[i] + biasHH[i];
        lstm.setBVals (bias);
    }

    /** Fills a dense layer from PyTorch's `<prefix>weight` (1 x N, used as it is) and
        `<prefix>bias` (its first value). */
    template <typename T, typename DenseType>
    void loadDense (const nlohmann::json& stateDict, const std::string& prefix, DenseType& dense)
    {
        detail::checkMatrixShape (stateDict, prefix + "weight", DenseType::out_size, DenseType::in_size);
        detail::checkVectorShape (stateDict, prefix + "bias", DenseType::out_size);

        const auto weights = stateDict.at (prefix + "weight").template get<std::vector<std::vector<T>>>();
        dense.setWeights (weights);

        const auto bias = stateDict.at (prefix + "bias").template get<std::vector<T>>();
        dense.setBias (bias.data());
    }
} // namespace vexo::nn::torch_helpers
